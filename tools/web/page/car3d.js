// The car in 3D as the game draws it: its own meshes and textures (the
// drawable, as DrawableBytes writes it) lit the game's way, the prelit colour
// plus the scene's ambient times the material's ambient plus the diffuse
// light, clamped, times the material's colour and its texture. A light node's
// light materials show the lit texture with the ambient the plugin sets while
// the drive lights the node; that saturates the sum, so they show their full
// colour times the texture. It draws on demand only: when the instant, the
// camera or a setting changes.
//
// Car3D.show(picture, drawable, D) puts the view with its controls in place
// of the 2D picture `picture` and gives the function that draws the car at a
// frame's mask (as CarPicture's does); where WebGL is missing it leaves the
// picture to the player, says why, and gives null.
import { parseDrawable, textureThumbnail } from "./drawable.js";

// three.js, bundled to what this view uses, gzipped, in base64: made a
// script of its own once, when a car is first shown.
const kThree = "@THREE_BASE64@";
const kLitAmbient = 100.0;  // what the plugin sets on a lit light material
// The scene's light by day and by night: ambient, then the directional
// light; and the two backgrounds of each, dark and light, of which the view
// takes the one the body's paint stands out from more.
const kDay = { ambient: 0.5, light: 0.7, backgrounds: [0x16191d, 0xb9c0c9] };
const kNight = { ambient: 0.3, light: 0.3, backgrounds: [0x060709, 0xa3acb7] };
// How long the pointer rests on the view before what lies under it is named.
const kRestMs = 150;
// Texture pixels sent to the graphics card in one task of the page's thread.
const kPixelsPerTask = 1 << 20;
// Body paint pairs (primary, secondary) for the two paint keys.
const kPaints = [
  { name: "black and white", colours: [[0.05, 0.05, 0.06], [0.92, 0.92, 0.92]] },
  { name: "white", colours: [[0.92, 0.92, 0.92], [0.92, 0.92, 0.92]] },
  { name: "blue and white", colours: [[0.1, 0.16, 0.42], [0.92, 0.92, 0.92]] },
  { name: "red and white", colours: [[0.6, 0.06, 0.06], [0.92, 0.92, 0.92]] },
  { name: "yellow and black", colours: [[0.85, 0.7, 0.1], [0.05, 0.05, 0.06]] },
];

// The relative luminance of a colour (0 to 1 a channel, as the view draws it).
function luminance(rgb) {
  const linear = rgb.map(function (c) { return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); });
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}
function contrast(a, b) { return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); }

// The background that the paint `colour` stands out from more under `sky`,
// judged at the light of a face turned half to the sun.
function backgroundFor(sky, colour) {
  const light = Math.min(sky.ambient + 0.5 * sky.light, 1);
  const body = luminance(colour.map(function (c) { return c * light; }));
  const of = function (hex) { return luminance([hex >> 16 & 255, hex >> 8 & 255, hex & 255].map(function (c) { return c / 255; })); };
  const dark = sky.backgrounds[0], bright = sky.backgrounds[1];
  return contrast(body, of(dark)) >= contrast(body, of(bright)) ? dark : bright;
}

let three = null;
function library() {
  if (!three) {
    const gzipped = Uint8Array.from(atob(kThree), function (c) { return c.charCodeAt(0); });
    three = new Response(new Blob([gzipped]).stream().pipeThrough(new DecompressionStream("gzip"))).text()
      .then(function (text) {
        return new Promise(function (done, fail) {
          const script = document.createElement("script");
          script.src = URL.createObjectURL(new Blob([text + "\nwindow.THREE = THREE;"], { type: "text/javascript" }));
          script.onload = function () { done(window.THREE); };
          script.onerror = function () { fail(new Error("the 3D library did not load")); };
          document.head.appendChild(script);
        });
      });
  }
  return three;
}

// Why a WebGL context cannot be had, or "". Asked once: each probe is a
// context of its own, and a browser keeps only a few, losing the oldest
// (the view's own) when more are made.
let whyMissing = null;
function missing() {
  if (whyMissing !== null) return whyMissing;
  try {
    const probe = document.createElement("canvas");
    const gl = probe.getContext("webgl2") || probe.getContext("webgl");
    whyMissing = gl ? "" : "this browser gives the page no WebGL";
    const lose = gl && gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
  } catch (failure) {
    whyMissing = "WebGL failed: " + failure.message;
  }
  return whyMissing;
}

const vertexShader = [
  "attribute vec4 prelit;",
  "uniform vec3 lightDirection;",
  "varying vec4 vPrelit; varying vec2 vUv; varying float vFacing;",
  "void main() {",
  "  vPrelit = prelit; vUv = uv;",
  "  vFacing = dot(normalize(normal), lightDirection);",
  "  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);",
  "}"].join("\n");
// The game's sum, clamped, then the material's colour and its texture.
const fragmentShader = [
  "uniform vec4 colour; uniform float ambient, diffuse, sceneAmbient, sceneLight, highlight;",
  "uniform sampler2D map; uniform bool textured;",
  "varying vec4 vPrelit; varying vec2 vUv; varying float vFacing;",
  "void main() {",
  "  vec3 light = vPrelit.rgb + vec3(sceneAmbient * ambient)",
  "      + vec3(sceneLight * diffuse * max(vFacing, 0.0));",
  "  vec4 texel = textured ? texture2D(map, vUv) : vec4(1.0);",
  "  gl_FragColor = vec4(min(light, vec3(1.0)), 1.0) * colour * texel;",
  "  gl_FragColor.rgb = mix(gl_FragColor.rgb, vec3(1.0, 0.75, 0.1), highlight);",
  "}"].join("\n");

// `drawable`: the car's 3D data, as its bytes or as parseDrawable gives them.
async function make(canvas, drawable, D) {
  const THREE = await library();
  const d = drawable instanceof Uint8Array ? parseDrawable(drawable) : drawable;
  const renderer = new THREE.WebGLRenderer({ canvas: canvas, antialias: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(40, canvas.width / canvas.height, 0.05, 1000);
  camera.up.set(0, 0, 1);
  const lightDirection = new THREE.Vector3(0.4, -0.6, 0.7).normalize();

  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute("position", new THREE.BufferAttribute(d.positions, 3));
  geometry.setAttribute("normal", new THREE.BufferAttribute(d.normals, 3));
  geometry.setAttribute("uv", new THREE.BufferAttribute(d.uvs, 2));
  geometry.setAttribute("prelit", new THREE.BufferAttribute(d.prelit, 4, true));
  geometry.setIndex(new THREE.BufferAttribute(d.indices, 1));

  const textures = d.textures.map(function (t) {
    if (!t.width) return null;
    const texture = new THREE.DataTexture(t.pixels, t.width, t.height, THREE.RGBAFormat);
    texture.wrapS = texture.wrapT = THREE.RepeatWrapping;
    texture.magFilter = THREE.LinearFilter;
    texture.minFilter = THREE.LinearMipmapLinearFilter;
    texture.generateMipmaps = true;
    texture.needsUpdate = true;
    return texture;
  });
  // The textures sent to the graphics card (their mipmaps made) before the
  // first drawing, a task for each million pixels or so: a large car's first
  // picture is then no one long task of the page's thread; a small car's
  // takes no more tasks than it did.
  let pixels = 0;
  for (const texture of textures) {
    if (!texture) continue;
    if (pixels >= kPixelsPerTask) {
      await new Promise(function (done) { setTimeout(done, 0); });
      pixels = 0;
    }
    renderer.initTexture(texture);
    pixels += texture.image.width * texture.image.height;
  }
  const litImage = d.textures.findIndex(function (t) { return t.name === d.litTexture && t.width; });

  const settings = { night: false, paint: 0, damagedShown: false, farShown: false };
  // The parts drawn only on request (the drawable's hidden ones) are the
  // damaged parts and the far-distance body ("_vlo"), each with a switch of its own.
  const shownPart = function (part) {
    if (!part.hidden) return true;
    return /_vlo/i.test(part.frameName) ? settings.farShown : settings.damagedShown;
  };
  const materials = d.groups.map(function (g, i) {
    geometry.addGroup(g.first, g.count, i);
    const material = new THREE.ShaderMaterial({
      uniforms: {
        colour: { value: new THREE.Vector4(g.colour[0] / 255, g.colour[1] / 255, g.colour[2] / 255, g.colour[3] / 255) },
        ambient: { value: g.ambient }, diffuse: { value: g.diffuse },
        sceneAmbient: { value: kDay.ambient }, sceneLight: { value: kDay.light },
        map: { value: g.image >= 0 ? textures[g.image] : null }, textured: { value: g.image >= 0 },
        lightDirection: { value: lightDirection }, highlight: { value: 0 },
      },
      vertexShader: vertexShader, fragmentShader: fragmentShader, side: THREE.DoubleSide,
      transparent: g.glass, depthWrite: !g.glass,
    });
    material.visible = !d.parts[g.part].hidden;
    return material;
  });
  const mesh = new THREE.Mesh(geometry, materials);
  scene.add(mesh);

  // The light materials of each timeline row's node.
  const rowOf = {};
  (D.rows || []).forEach(function (name, row) { rowOf[name] = row; });

  // The paint the body shows most: the primary, else the body's own colour.
  const bodyColour = function () {
    if (d.groups.some(function (g) { return g.paint === 1; })) return kPaints[settings.paint].colours[0];
    const g = d.groups.find(function (g) { return !d.parts[g.part].hidden; });
    return g ? g.colour.slice(0, 3).map(function (c) { return c / 255; }) : [0.5, 0.5, 0.5];
  };
  function applySettings() {
    const sky = settings.night ? kNight : kDay;
    renderer.setClearColor(backgroundFor(sky, bodyColour()));
    d.groups.forEach(function (g, i) {
      const u = materials[i].uniforms;
      u.sceneAmbient.value = sky.ambient; u.sceneLight.value = sky.light;
      if (g.paint) {
        const c = kPaints[settings.paint].colours[g.paint - 1];
        u.colour.value.set(c[0], c[1], c[2], g.colour[3] / 255);
      }
      materials[i].visible = shownPart(d.parts[g.part]);
    });
  }

  // Lit or dark: the texture and ambient the plugin switches.
  let shownMask = -1;
  function applyMask(mask) {
    d.groups.forEach(function (g, i) {
      if (!g.lightNode || !(g.lightNode in rowOf)) return;
      const lit = (mask & (1 << rowOf[g.lightNode])) !== 0;
      const u = materials[i].uniforms;
      const image = lit && litImage >= 0 ? litImage : g.image;
      u.map.value = image >= 0 ? textures[image] : null;
      u.textured.value = image >= 0;
      u.ambient.value = lit ? kLitAmbient : g.ambient;
    });
    shownMask = mask;
  }

  // The camera looks at the shown parts from the front right, above, from as
  // near as leaves every shown vertex inside the view: the car's own outline,
  // not its box's (whose corners stand off a car's rounded shape, and above
  // its roof all along), fills most of the view's width or height.
  const low = new THREE.Vector3().fromArray(d.low), high = new THREE.Vector3().fromArray(d.high);
  const centre = low.clone().add(high).multiplyScalar(0.5);
  const radius = Math.max(high.clone().sub(low).length() / 2, 0.5);
  const controls = new THREE.OrbitControls(camera, canvas);
  const kFill = 0.95;
  // About this many vertices are looked at: a large car's outline is as
  // well drawn by every n-th one.
  const kFramedVertices = 40000;
  // A view not yet turned by hand is framed anew when its size changes.
  let turned = false;
  controls.addEventListener("start", function () { turned = true; });
  // Calls `each(x, y, z)` for every n-th corner of the shown triangles,
  // relative to the box's centre; false when no triangle is shown.
  function eachShownVertex(each) {
    let corners = 0;
    d.groups.forEach(function (g, i) { if (materials[i].visible) corners += g.count; });
    const step = Math.max(1, Math.floor(corners / kFramedVertices));
    const p = d.positions, index = d.indices, cx = centre.x, cy = centre.y, cz = centre.z;
    d.groups.forEach(function (g, i) {
      if (!materials[i].visible) return;
      for (let k = g.first, end = g.first + g.count; k < end; k += step) {
        const v = 3 * index[k];
        each(p[v] - cx, p[v + 1] - cy, p[v + 2] - cz);
      }
    });
    return corners > 0;
  }
  function reset() {
    turned = false;
    const direction = new THREE.Vector3(0.75, 1, 0.55).normalize();
    camera.position.copy(centre).add(direction.clone().multiplyScalar(3 * radius));
    camera.lookAt(centre);
    camera.updateMatrixWorld();
    const right = new THREE.Vector3(), up = new THREE.Vector3(), back = new THREE.Vector3();
    camera.matrixWorld.extractBasis(right, up, back);
    const tanY = Math.tan((camera.fov * Math.PI) / 360) * kFill, tanX = tanY * camera.aspect;
    const boxCorners = function (each) {
      for (let corner = 0; corner < 8; ++corner) {
        each((corner & 1 ? high.x : low.x) - centre.x, (corner & 2 ? high.y : low.y) - centre.y,
             (corner & 4 ? high.z : low.z) - centre.z);
      }
      return true;
    };
    const points = function (each) { return eachShownVertex(each) || boxCorners(each); };
    // The outline's middle across and up the view is where the camera aims.
    let left = Infinity, rightmost = -Infinity, bottom = Infinity, top = -Infinity;
    points(function (x, y, z) {
      const across = x * right.x + y * right.y + z * right.z, upward = x * up.x + y * up.y + z * up.z;
      left = Math.min(left, across); rightmost = Math.max(rightmost, across);
      bottom = Math.min(bottom, upward); top = Math.max(top, upward);
    });
    const across = (left + rightmost) / 2, upward = (bottom + top) / 2;
    let distance = 0;
    points(function (x, y, z) {
      const depth = x * back.x + y * back.y + z * back.z;
      distance = Math.max(distance, depth + Math.abs(x * right.x + y * right.y + z * right.z - across) / tanX,
                          depth + Math.abs(x * up.x + y * up.y + z * up.z - upward) / tanY);
    });
    const aim = centre.clone().add(right.multiplyScalar(across)).add(up.multiplyScalar(upward));
    camera.position.copy(aim).add(direction.multiplyScalar(distance));
    camera.near = Math.max(distance - 2 * radius, distance / 100); camera.far = distance + 4 * radius;
    camera.updateProjectionMatrix();
    controls.target.copy(aim);
    controls.update();
  }
  reset();

  let queued = false;
  function drawNow() {
    queued = false;
    renderer.render(scene, camera);
    canvas.dataset.drawings = String(Number(canvas.dataset.drawings || 0) + 1);
  }
  function redraw() {
    if (!queued) { queued = true; requestAnimationFrame(drawNow); }
  }
  controls.addEventListener("change", redraw);

  // What lies under a point of the canvas, front to back: the drawn groups hit.
  const raycaster = new THREE.Raycaster();
  function under(event) {
    const box = canvas.getBoundingClientRect();
    const at = new THREE.Vector2(((event.clientX - box.left) / box.width) * 2 - 1,
                                 -((event.clientY - box.top) / box.height) * 2 + 1);
    raycaster.setFromCamera(at, camera);
    // Each piece hit once, nearest first: the same spot clicked again steps
    // through them.
    const seen = [];
    raycaster.intersectObject(mesh, false).forEach(function (hit) {
      const group = hit.face ? hit.face.materialIndex : -1;
      if (group < 0 || !materials[group].visible) return;
      const piece = pieceAt(group, hit.faceIndex);
      if (piece && !seen.some(function (s) { return s.piece === piece; })) seen.push({ group: group, piece: piece });
    });
    return seen.map(function (s) {
      const g = d.groups[s.group], part = d.parts[g.part];
      return { group: s.group, frame: part.frameName, frameIndex: part.frame, atomic: part.atomic, slot: g.slot,
               texture: g.texture, lightNode: g.lightNode, mirrored: Boolean(part.mirrored), piece: s.piece };
    });
  }
  // A group's pieces: its triangles that hang together through shared
  // vertex positions, as the module's pieces do (each triangle's place in
  // the index buffer, and the centre of the piece's box). Made once a group,
  // when first asked for.
  const pieces = new Map();
  function piecesOf(i) {
    if (pieces.has(i)) return pieces.get(i);
    const g = d.groups[i], first = g.first / 3, n = g.count / 3;
    const parent = new Int32Array(n);
    for (let t = 0; t < n; ++t) parent[t] = t;
    const find = function (t) {
      while (parent[t] !== t) { parent[t] = parent[parent[t]]; t = parent[t]; }
      return t;
    };
    const byPlace = new Map(), byVertex = new Map();
    for (let t = 0; t < n; ++t) {
      for (let c = 0; c < 3; ++c) {
        const v = d.indices[(first + t) * 3 + c];
        let other = byVertex.get(v);
        if (other === undefined) {
          const key = d.positions[3 * v] + "," + d.positions[3 * v + 1] + "," + d.positions[3 * v + 2];
          other = byPlace.get(key);
          if (other === undefined) byPlace.set(key, t);
          byVertex.set(v, other === undefined ? t : other);
        }
        if (other !== undefined) {
          const a = find(t), b = find(other);
          if (a !== b) parent[a] = b;
        }
      }
    }
    const byRoot = new Map(), list = [], of = new Int32Array(n);
    for (let t = 0; t < n; ++t) {
      const root = find(t);
      let piece = byRoot.get(root);
      if (!piece) {
        piece = { group: i, index: list.length, triangles: [], low: [Infinity, Infinity, Infinity],
                  high: [-Infinity, -Infinity, -Infinity] };
        byRoot.set(root, piece);
        list.push(piece);
      }
      of[t] = piece.index;
      piece.triangles.push(first + t);
      for (let c = 0; c < 3; ++c) {
        const v = d.indices[(first + t) * 3 + c];
        for (let k = 0; k < 3; ++k) {
          piece.low[k] = Math.min(piece.low[k], d.positions[3 * v + k]);
          piece.high[k] = Math.max(piece.high[k], d.positions[3 * v + k]);
        }
      }
    }
    list.forEach(function (piece) {
      piece.centre = [0, 1, 2].map(function (k) { return (piece.low[k] + piece.high[k]) / 2; });
    });
    const made = { list: list, of: of, first: first };
    pieces.set(i, made);
    return made;
  }
  // The piece of the group `i` holding the triangle `face` (its place in
  // the index buffer).
  function pieceAt(i, face) {
    const made = piecesOf(i), t = face - made.first;
    return t >= 0 && t < made.of.length ? made.list[made.of[t]] : null;
  }
  // The piece of an atomic's material slot whose centre is nearest `centre`:
  // how a piece the module lists is found in the view.
  function pieceNear(atomic, slot, centre) {
    let best = null, distance = Infinity;
    d.groups.forEach(function (g, i) {
      const part = d.parts[g.part];
      if (part.atomic !== atomic || g.slot !== slot || part.mirrored) return;
      piecesOf(i).list.forEach(function (piece) {
        const far = Math.hypot(piece.centre[0] - centre[0], piece.centre[1] - centre[1], piece.centre[2] - centre[2]);
        if (far < distance) { best = piece; distance = far; }
      });
    });
    return best;
  }

  // The outlined triangles, drawn over the car in a warm colour.
  const marked = new THREE.BufferGeometry();
  marked.setAttribute("position", geometry.getAttribute("position"));
  marked.setIndex(new THREE.BufferAttribute(new Uint32Array(0), 1));
  const markedMaterial = new THREE.ShaderMaterial({
    vertexShader: "void main() { gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }",
    fragmentShader: "void main() { gl_FragColor = vec4(1.0, 0.72, 0.12, 0.6); }",
    side: THREE.DoubleSide, transparent: true, depthWrite: false,
    polygonOffset: true, polygonOffsetFactor: -2, polygonOffsetUnits: -8,
  });
  const markedMesh = new THREE.Mesh(marked, markedMaterial);
  markedMesh.renderOrder = 1;
  scene.add(markedMesh);
  // `triangles` (places in the index buffer), or only those of one side of
  // the car's middle ("left": x below 0, "right"), marked; none for null.
  function mark(triangles, side) {
    const taken = [];
    (triangles || []).forEach(function (t) {
      if (side) {
        let x = 0;
        for (let c = 0; c < 3; ++c) x += d.positions[3 * d.indices[3 * t + c]];
        if ((side === "left") !== (x / 3 < 0)) return;
      }
      taken.push(d.indices[3 * t], d.indices[3 * t + 1], d.indices[3 * t + 2]);
    });
    marked.setIndex(new THREE.BufferAttribute(new Uint32Array(taken), 1));
    drawNow();
  }

  const draw = function (mask) {
    if (mask !== shownMask) { applyMask(mask); drawNow(); }
  };
  draw.pieceAt = pieceAt;
  draw.marked = function () { return marked.index ? marked.index.count / 3 : 0; };
  draw.pieceNear = pieceNear;
  draw.mark = mark;
  draw.set = function (name, value) { settings[name] = value; applySettings(); applyMask(shownMask); drawNow(); };
  draw.reset = function () { reset(); drawNow(); };
  draw.resize = function (width, height) {
    renderer.setSize(width, height, false);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
    if (!turned) reset();
    drawNow();
  };
  draw.size = function () { return [canvas.width, canvas.height]; };
  draw.under = under;
  draw.canvas = canvas;
  draw.data = d;
  draw.camera = camera;
  draw.paints = kPaints;
  draw.redraw = drawNow;
  // The parts of a frame ("" none) marked in a warm colour.
  draw.outline = function (frame) {
    d.groups.forEach(function (g, i) {
      materials[i].uniforms.highlight.value = frame && d.parts[g.part].frameName === frame ? 0.55 : 0;
    });
    drawNow();
  };
  draw.project = function (x, y, z) {
    const p = new THREE.Vector3(x, y, z).project(camera);
    return [(p.x + 1) / 2 * canvas.width, (1 - p.y) / 2 * canvas.height];
  };
  draw.dispose = function () {
    controls.dispose();
    textures.forEach(function (t) { if (t) t.dispose(); });
    materials.forEach(function (m) { m.dispose(); });
    markedMaterial.dispose();
    marked.dispose();
    geometry.dispose();
    renderer.dispose();
  };
  applySettings();
  return draw;
}

// The view's place in the page, made once, before the 2D picture.
let panel = null, shown = null, showing = 0;
function makePanel(picture) {
  const box = document.createElement("div");
  box.id = "view3d";
  box.innerHTML = '<div id="view3d-controls"><button id="view3d-reset">Reset view</button>' +
    '<label><input id="view3d-night" type="checkbox"> night</label>' +
    '<label>paint <select id="view3d-paint"></select></label>' +
    '<label><input id="view3d-damaged" type="checkbox"> damaged parts</label>' +
    '<label><input id="view3d-far" type="checkbox"> far-distance body</label>' +
    '<span id="view3d-pointed"></span></div>' +
    '<canvas id="car3d" width="800" height="450"></canvas><p id="view3d-why" hidden></p><pre id="view3d-lines" hidden></pre>' +
    '<div id="view3d-textures" hidden></div>';
  picture.parentNode.insertBefore(box, picture);
  // The line saying why there is no 3D view goes below the 2D picture, which
  // then stays where the page puts it; the view's lines and its textures
  // below the player, which stays under the view.
  const why = box.querySelector("#view3d-why");
  picture.parentNode.insertBefore(why, picture.nextSibling);
  const strip = picture.parentNode.querySelector("#strip");
  if (strip) strip.before(box.querySelector("#view3d-lines"), box.querySelector("#view3d-textures"));
  const paint = box.querySelector("#view3d-paint");
  kPaints.forEach(function (p, i) {
    const option = document.createElement("option");
    option.value = String(i); option.textContent = p.name;
    paint.appendChild(option);
  });
  const on = function (id, event, act) { box.querySelector(id).addEventListener(event, function (e) { if (shown) act(e); }); };
  on("#view3d-reset", "click", function () { shown.reset(); });
  on("#view3d-night", "change", function (e) { shown.set("night", e.target.checked); });
  on("#view3d-paint", "change", function (e) { shown.set("paint", Number(e.target.value)); });
  on("#view3d-damaged", "change", function (e) { shown.set("damagedShown", e.target.checked); });
  on("#view3d-far", "change", function (e) { shown.set("farShown", e.target.checked); });
  const canvas = box.querySelector("#car3d"), pointed = box.querySelector("#view3d-pointed");
  // A light node's name (and the part's frame) where the pointer rests. A
  // pick casts its ray through every triangle, so it waits until the pointer
  // has rested and never runs while a button is held: orbiting a large car
  // costs what its drawing costs.
  let resting = 0;
  canvas.addEventListener("pointermove", function (e) {
    clearTimeout(resting);
    if (!shown || e.buttons) return;
    resting = setTimeout(function () {
      if (!shown) return;
      const hit = shown.under(e)[0];
      pointed.textContent = !hit ? "" : hit.lightNode ? "light node " + hit.lightNode : "frame " + (hit.frame || "(unnamed)");
    }, kRestMs);
  });
  canvas.addEventListener("pointerleave", function () { clearTimeout(resting); pointed.textContent = ""; });
  // A click (not the end of a drag) picks the part under the pointer; clicks
  // at the same place step through the parts there, front to back. The pick
  // goes out as an event: a frame and a texture, never a triangle.
  let down = null, last = null;
  canvas.addEventListener("pointerdown", function (e) { down = [e.clientX, e.clientY]; });
  canvas.addEventListener("click", function (e) {
    if (!shown || (down && Math.hypot(e.clientX - down[0], e.clientY - down[1]) > 4)) return;
    const hits = shown.under(e);
    if (!hits.length) return;
    const again = last && last.view === shown && Math.hypot(e.clientX - last.x, e.clientY - last.y) <= 4;
    const index = again ? (last.index + 1) % hits.length : 0;
    last = { x: e.clientX, y: e.clientY, index: index, view: shown };
    const hit = hits[index];
    pointed.textContent = "picked: frame " + (hit.frame || "(unnamed)") + (hit.texture ? ", texture " + hit.texture : "");
    shown.outline("");
    shown.mark(hit.piece.triangles);
    document.dispatchEvent(new CustomEvent("car-part-picked", { detail: hit }));
  });
  // The view takes the width it is given, at 16:9, but no taller than
  // leaves its player on the screen: below the page's head where the view
  // stands near the top, else with the view's own box scrolled to the top.
  const fit = function () {
    const width = Math.max(Math.round(box.clientWidth), 160);
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    const above = top < window.innerHeight / 2 ? top : top - box.getBoundingClientRect().top - window.scrollY;
    const height = Math.max(Math.min(Math.round(width * 9 / 16), window.innerHeight - above - 84), 200);
    if (canvas.width === width && canvas.height === height) return;
    if (shown) shown.resize(width, height);
    else { canvas.width = width; canvas.height = height; }
  };
  new ResizeObserver(fit).observe(box);
  window.addEventListener("resize", fit);
  fit();
  panel = { box: box, canvas: canvas, why: why, lines: document.getElementById("view3d-lines"),
            textures: document.getElementById("view3d-textures"),
            controls: box.querySelector("#view3d-controls") };
  return panel;
}

// Every texture the dictionary has or the model names, with its picture and
// a flag where the model uses it but the dictionary lacks it, or nothing uses it.
function listTextures(box, d) {
  box.textContent = "";
  const named = {};
  d.groups.forEach(function (g) { if (g.texture) named[g.texture] = true; });
  // Where the textures come from more than one dictionary (the car's own and
  // the shared vehicle.txd), each says which.
  const from = {};
  d.textures.forEach(function (t) { if (t.dictionary) from[t.dictionary] = true; });
  const several = Object.keys(from).length > 1;
  const rows = d.textures.map(function (t) {
    return { name: t.name, flag: t.used ? "" : "used by nothing", from: several ? "from " + t.dictionary : "" };
  });
  Object.keys(named).forEach(function (name) {
    const have = d.textures.some(function (t) { return t.name.toLowerCase() === name.toLowerCase(); });
    if (!have) rows.push({ name: name, flag: "not in the dictionary" });
  });
  rows.forEach(function (row) {
    const item = document.createElement("span");
    item.className = "view3d-texture" + (row.flag ? " flagged" : "");
    const src = textureThumbnail(d, row.name);
    if (src) { const img = document.createElement("img"); img.src = src; img.alt = ""; item.appendChild(img); }
    const notes = [row.from, row.flag].filter(Boolean).join(", ");
    item.appendChild(document.createTextNode(" " + row.name + (notes ? " (" + notes + ")" : "")));
    box.appendChild(item);
  });
  box.hidden = rows.length === 0;
}

async function show(picture, drawable, D) {
  const p = panel || makePanel(picture);
  if (shown) { shown.dispose(); shown = null; }
  const why = missing();
  const say = function (reason) {
    p.why.textContent = "No 3D view: " + reason + "; the picture from above and from behind stands in.";
    p.why.hidden = false; p.canvas.hidden = true; p.controls.hidden = true; picture.hidden = false;
  };
  if (why) { say(why); return null; }
  // A car shown while the one before is still being made replaces it.
  const mine = ++showing;
  let made = null;
  try {
    made = await make(p.canvas, drawable, D);
  } catch (failure) {
    if (mine === showing) say(failure.message);
    return null;
  }
  if (mine !== showing) { made.dispose(); return null; }
  shown = made;
  p.why.hidden = true; p.canvas.hidden = false; p.controls.hidden = false; picture.hidden = true;
  p.lines.textContent = shown.data.lines.join("\n");
  p.lines.hidden = shown.data.lines.length === 0;
  listTextures(p.textures, shown.data);
  shown.set("night", p.box.querySelector("#view3d-night").checked);
  shown.set("paint", Number(p.box.querySelector("#view3d-paint").value));
  shown.set("damagedShown", p.box.querySelector("#view3d-damaged").checked);
  shown.set("farShown", p.box.querySelector("#view3d-far").checked);
  return shown;
}

// The parts of a frame marked in the view ("" or null: none).
function outline(frame) { if (shown) shown.outline(frame || ""); }
// A piece the module lists ({ atomic, slot, centre }), or one side of it,
// marked in the view; null: none.
function markPiece(piece, side) {
  if (!shown) return;
  const found = piece && shown.pieceNear(piece.atomic, piece.slot, piece.centre);
  shown.mark(found ? found.triangles : null, side);
}

export const Car3D = { show: show, make: make, missing: missing, paints: kPaints, outline: outline, markPiece: markPiece,
         current: function () { return shown; } };
