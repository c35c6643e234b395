// What make_page.py carries in the page gzipped and packed as text: four
// bytes to five characters of an alphabet of 85 that a script's string
// holds as they are (no quote, backslash, "<", "`" or "$"), the last
// character the count of zero bytes that padded the end. A sixteenth
// smaller than base64, which the module's size makes worth it.
const kDigits = Array.from({ length: 94 }, function (_, i) { return String.fromCharCode(33 + i); })
  .filter(function (c) { return "\"\\<'`$".indexOf(c) < 0; }).slice(0, 85).join("");

// The bytes of `text`, ungzipped: a promise of an ArrayBuffer.
export function unpacked(text) {
  const value = new Uint8Array(128);
  for (let i = 0; i < 85; ++i) value[kDigits.charCodeAt(i)] = i;
  const groups = (text.length - 1) / 5, bytes = new Uint8Array(groups * 4);
  for (let g = 0; g < groups; ++g) {
    let v = 0;
    for (let k = 0; k < 5; ++k) v = v * 85 + value[text.charCodeAt(5 * g + k)];
    bytes[4 * g] = v >>> 24; bytes[4 * g + 1] = v >>> 16 & 255; bytes[4 * g + 2] = v >>> 8 & 255; bytes[4 * g + 3] = v & 255;
  }
  const gzipped = bytes.subarray(0, bytes.length - Number(text[text.length - 1]));
  return new Response(new Blob([gzipped]).stream().pipeThrough(new DecompressionStream("gzip"))).arrayBuffer();
}
