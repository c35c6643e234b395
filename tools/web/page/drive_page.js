// The drive's own page (tools/picture/page.cpp writes it, bundling this as its
// script): the player and the verdict over what the page carries, the
// drive's data, the verdict as the checker page's module gives it (or null),
// and the car's 3D data in base64 ("" for none). As on the checker page, the
// page's one global (Kestrune) also hands out the 3D view shown, for whoever
// inspects the page.
import { Car3D } from "./car3d.js";
import { Drive } from "./drive.js";
import { VerdictView } from "./verdict_view.js";

export function show(data, verdict, drawable) {
  if (verdict) VerdictView.show(document.getElementById("verdict"), verdict);
  Drive.show(data, drawable ? Uint8Array.from(atob(drawable), function (c) { return c.charCodeAt(0); }) : null);
}

export { Car3D };
