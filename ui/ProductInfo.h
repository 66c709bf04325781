#pragma once
// The product's settings that the About window shows and opens (UTF-8, fixed at build time).
//
// The addresses are placeholders on the reserved example domains, so they reach nobody's site or
// mailbox. The shown texts are sized for the About window's labels: the web page link is 90 px
// wide, the e-mail link 74 px and the copyright line 75 px, in the window's 11 px font.

namespace product {

// The product title: the application title, and the subject of a message to the contact address.
inline constexpr char kTitle[] = "Dazediv Izovoruviz";

// The maker, as the application's organisation name names it.
inline constexpr char kMaker[] = "Ornesk Soft";

// The product's web page: the full address that the web link opens, scheme included.
inline constexpr char kWebPage[] = "https://www.example.org/";
// The same address as the link shows it: without the scheme and the closing slash.
inline constexpr char kWebPageText[] = "www.example.org";

// The contact e-mail address, shown as it is and opened as a "mailto:" address.
inline constexpr char kEmail[] = "i@example.org";

// The copyright line: the sign and the maker.
inline constexpr char kCopyright[] = "© Ornesk Soft";

} // namespace product
