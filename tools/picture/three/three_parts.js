// The parts of three.js the car's 3D view uses, and no more: the bundler
// keeps only what is named here, so the page stays small.
export {
  WebGLRenderer, Scene, PerspectiveCamera, BufferGeometry, BufferAttribute, Float32BufferAttribute,
  ShaderMaterial, MeshLambertMaterial, Vector4, Mesh, Group, DataTexture, Texture, Raycaster, Vector2, Vector3, Box3, Sphere,
  Color, LineSegments, LineBasicMaterial, EdgesGeometry, DirectionalLight, AmbientLight, RGBAFormat,
  SRGBColorSpace, NoColorSpace, RepeatWrapping, LinearFilter, LinearMipmapLinearFilter, DoubleSide, FrontSide,
  BackSide, NormalBlending, UniformsUtils, Matrix4,
} from "three";
export { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
