// Prints a JAM area as the npm package fidonet-jam reads it, as a listing
// of reply_board_common.sh: for each message its number, sender,
// recipient, subject, date written, attributes, control lines and text
// lines, decoded by the module's own rules (the character set of a CHRS
// control line, else its default).
// A message whose index record does not hold the JAM checksum of its
// recipient (as fidonet-jam computes it) is an error.
//
// Usage: node fidonet_jam_listing.js BASE_PATH   (the area's path without
// extension; the module is found along NODE_PATH)
'use strict';
const JAM = require('fidonet-jam');

// The attribute bits of a JAM header, named as tarvelin-msg names them.
const kAttributes = [
  [0x00000001, 'local'], [0x00000004, 'private'], [0x00000008, 'received'], [0x00000010, 'sent'],
  [0x00000020, 'kill-sent'], [0x00000100, 'crash'], [0x00001000, 'file-request'], [0x00002000, 'file-attach'],
  [0x00010000, 'receipt-request'], [0x00020000, 'audit-request'], [0x80000000, 'deleted'],
];

const two = (n) => String(n % 100).padStart(2, '0');

function attributesOf(bits) {
  return kAttributes.filter(([bit]) => (bits & bit) >>> 0 !== 0).map(([, name]) => name).sort().join(' ');
}

function listing(header, decoded, text) {
  const [year, month, day, hour, minute] = decoded.origTime;
  const lines = [
    `message ${header.MessageNumber}`, `from: ${decoded.from}`, `to: ${decoded.to}`, `subject: ${decoded.subj}`,
    `date: ${two(year)}-${two(month)}-${two(day)} ${two(hour)}:${two(minute)}`,
    `attributes: ${attributesOf(header.Attribute)}`,
  ];
  for (const kludge of decoded.kludges) lines.push(`control: ${kludge}`);
  const body = text.endsWith('\n') ? text.slice(0, -1) : text;
  if (body !== '') for (const line of body.split('\n')) lines.push(`text: ${line}`);
  return lines.join('\n');
}

function fail(error) {
  process.stderr.write(`fidonet-jam: ${error.message}\n`);
  process.exit(1);
}

const area = JAM(process.argv[2]);
area.readAllHeaders((error, headers) => {
  if (error) fail(error);
  const listings = [];
  const next = (i) => {
    if (i === headers.length) {
      process.stdout.write(listings.join('\n\n') + '\n');
      return;
    }
    const header = headers[i];
    const decoded = area.decodeHeader(header);
    const indexed = area.indexStructure[i].ToCRC, expected = area.crc32(decoded.to, {encoding: 'cp437'});
    if (indexed !== expected)
      fail(new Error(`message ${header.MessageNumber}: the index holds the recipient checksum ${indexed}, not ${expected}`));
    area.decodeMessage(header, {}, (error, text) => {
      if (error) fail(error);
      listings.push(listing(header, decoded, text));
      next(i + 1);
    });
  };
  next(0);
});
