// The checker page's script, the entry of its bundle: the files' reading
// (files.js), which sets every other part of the page going. What it hands
// out, as the page's one global (Kestrune), is for whoever inspects the page
// (the browser tests and benches): the figures the parts leave as they
// finish, the 3D view shown and the page's instance of the module.
import "./files.js";
import { Car3D } from "./car3d.js";
import { CarView } from "./car_view.js";
import { CheckerModule } from "./checker_module.js";
import { Page } from "./shared.js";

export const seen = Page.seen;
export { Car3D, CarView, CheckerModule };
