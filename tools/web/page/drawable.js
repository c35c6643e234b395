// The car's drawable (DrawableBytes writes it: a JSON head, then its arrays)
// as its head with the arrays as views of the bytes: what the 3D view draws
// and the 2D picture that stands in for it.
export function parseDrawable(bytes) {
  const length = new DataView(bytes.buffer, bytes.byteOffset).getUint32(0, true);
  const head = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length)));
  const base = bytes.byteOffset + ((4 + length + 3) & ~3);
  const a = head.arrays;
  const view = function (Kind, place) { return new Kind(bytes.buffer, base + place[0], place[1]); };
  head.positions = view(Float32Array, a.positions);
  head.normals = view(Float32Array, a.normals);
  head.uvs = view(Float32Array, a.uvs);
  head.prelit = view(Uint8Array, a.prelit);
  head.indices = view(Uint32Array, a.indices);
  head.textures.forEach(function (t) { t.pixels = view(Uint8Array, [t.at, t.width * t.height * 4]); });
  return head;
}

// A texture of the drawable `d` (by name, in any letter case, as the game
// looks textures up), as a small picture's address; "" when the dictionary
// lacks it or it has no pixels. Made once per texture.
const thumbnails = new WeakMap();
export function textureThumbnail(d, name) {
  if (!d || !name) return "";
  if (!thumbnails.has(d)) thumbnails.set(d, new Map());
  const made = thumbnails.get(d), key = name.toLowerCase();
  if (made.has(key)) return made.get(key);
  const t = d.textures.find(function (t) { return t.name.toLowerCase() === key && t.width; });
  let address = "";
  if (t) {
    const full = document.createElement("canvas");
    full.width = t.width; full.height = t.height;
    full.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(t.pixels), t.width, t.height), 0, 0);
    const small = document.createElement("canvas");
    small.width = small.height = 32;
    small.getContext("2d").drawImage(full, 0, 0, 32, 32);
    address = small.toDataURL();
  }
  made.set(key, address);
  return address;
}
