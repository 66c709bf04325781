// Prints a Jet file's tables as JSON, read with mdb-reader: an independent check of what mkdict
// and the jet4 writer produce.
//   node dump.mjs FILE [TABLE...]
// Output: {"tables": [every table name, catalog order],
//          "data": {"NAME": {"columns": [names], "rows": [[values, null for NULL]]}}}
// for the named tables, or for every table when none is named. Exit code 1 with the reader's
// message on stderr when the file cannot be read.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, ...wanted] = process.argv.slice(2);
if (!file) {
    process.stderr.write("usage: node dump.mjs FILE [TABLE...]\n");
    process.exit(2);
}
try {
    const reader = new MDBReader(readFileSync(file));
    const tables = reader.getTableNames();
    const data = {};
    for (const name of wanted.length ? wanted : tables) {
        const table = reader.getTable(name);
        const columns = table.getColumnNames();
        const rows = table.getData().map((row) => columns.map((c) => row[c] ?? null));
        data[name] = { columns, rows };
    }
    process.stdout.write(JSON.stringify({ tables, data }));
} catch (e) {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
}
