// The drive's own page (tools/picture/page.cpp writes it, bundling this as its
// script): the player and the verdict over what the page carries, the
// drive's data (JSON), the verdict as the checker page's module gives it (or
// null), and the car's 3D data ("" for none); the data and the 3D data
// gzipped (page.cpp, with zlib) in base64, opened by the browser's own
// DecompressionStream. As on the checker page, the
// page's one global (Kestrune) also hands out the 3D view shown, for whoever
// inspects the page.
import { Car3D } from "./car3d.js";
import { Drive } from "./drive.js";
import { VerdictView } from "./verdict_view.js";

async function opened(base64) {
  const gzipped = Uint8Array.from(atob(base64), function (c) { return c.charCodeAt(0); });
  const stream = new Blob([gzipped]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export async function show(data, verdict, drawable) {
  if (verdict) VerdictView.show(document.getElementById("verdict"), verdict);
  const drive = JSON.parse(new TextDecoder().decode(await opened(data)));
  Drive.show(drive, drawable ? await opened(drawable) : null);
}

export { Car3D };
