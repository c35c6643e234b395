// The names of three.js the car's 3D view (tools/web/page/car3d.js) takes
// from the global THREE: the bundle keeps only these and what they need, so
// a name the view stops using goes from here too.
export {
  WebGLRenderer, Scene, PerspectiveCamera, BufferGeometry, BufferAttribute, ShaderMaterial, Vector4, Mesh,
  DataTexture, Raycaster, Vector2, Vector3, RGBAFormat, RepeatWrapping, LinearFilter, LinearMipmapLinearFilter,
  DoubleSide,
} from "three";
export { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
