// The scripting interface of Velmor as scripts see it (apiVersion 1).
// Every object and member declared here exists in this build; nothing else
// does. Ids of documents and layers are decimal texts.

/** A rectangle in document pixels. */
interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Packed pixel rows: 4 bytes per pixel (RGBA, straight alpha) for layers and
 *  composites, 1 byte per pixel for selection and layer masks. */
interface PixelBlock extends Rect {
  data: ArrayBuffer;
}

/** A layer mask as getLayerMask answers it: 1 byte per pixel, 255 shows the
 *  layer, 0 hides it. x and y may lie outside the canvas. */
interface LayerMask extends PixelBlock {
  /** The value outside the block: 0 or 255. */
  defaultColor: number;
  /** Percent, 0..100 (stored in 256 steps: 128 reads 50.19607843137255). */
  density: number;
  /** Radius in pixels. */
  feather: number;
  disabled: boolean;
}

/** What setLayerMask takes: a block (x and y default to 0), or the current
 *  selection. Unknown keys are refused, so pass back what getLayerMask gave
 *  only without `disabled`. */
type LayerMaskInput =
  | { x?: number; y?: number; width: number; height: number; data: ArrayBuffer;
      /** 0 (the default) or 255. */
      defaultColor?: number; density?: number; feather?: number }
  | { fromSelection: true;
      /** Inverts the coverage; the area outside the selection's bounds then stays visible. */
      invert?: boolean;
      defaultColor?: number; density?: number; feather?: number };

/** A vector mask as getVectorMask answers it, members in this order. */
interface VectorMask {
  /** Percent, 0..100 (stored in 256 steps: 50 reads 50.19607843137255). */
  density: number;
  enabled: boolean;
  /** Radius in pixels, 0..1000. */
  feather: number;
  inverted: boolean;
  /** Moves with the layer. */
  linked: boolean;
  /** An empty `subpaths` list is allowed: it hides nothing. */
  path: PathData;
}

/** A colour text as Qt reads it: "#rgb", "#rrggbb", "#aarrggbb" (eight digits
 *  put alpha first: "#80ff0000" is red at alpha 128, "#ff000080" an opaque
 *  navy), "#rrrgggbbb", "#rrrrggggbbbb" or an SVG colour name such as
 *  "transparent"; no "#rrggbbaa", no rgb(). Fills keep the alpha; strokes and
 *  text take only the colour; shape paints must be opaque. */
type ColorText = string;

/** One input sample of a stroke. */
/** A pen sample. Between two points the brush goes along the smoothed path
 *  with the pen values (pressure, tilt, rotation, tangential pressure)
 *  interpolated as it goes, so a few points ramp the width or opacity as
 *  smoothly as many; a value one of the two points lacks takes the later
 *  point's. */
interface StrokePoint {
  x: number;
  y: number;
  /** 0..1 */
  pressure?: number;
  /** Degrees, -90..90; give both or neither. */
  xTilt?: number;
  yTilt?: number;
  /** Degrees, -360..360. */
  rotation?: number;
  /** -1..1 */
  tangentialPressure?: number;
  /** Milliseconds since the first point: 0 first, never decreasing. */
  timeMs?: number;
}

/** One brush stroke: its settings and its points. Unknown keys are refused. */
interface Stroke {
  points: StrokePoint[];
  /** "mixer" paints with the Mixer Brush (see `mixer`). */
  tool?: "brush" | "eraser" | "mixer";
  color?: ColorText;
  backgroundColor?: ColorText;
  /** Diameter in pixels, 1..1024. */
  size?: number;
  /** Percent, 0..100. */
  opacity?: number;
  flow?: number;
  softness?: number;
  /** Random seed of the dynamics, 0..4294967295. */
  seed?: number;
  /** 0..1 */
  sizeJitter?: number;
  /** 0..10 */
  scatter?: number;
  /** "builtin.round" (the default), "builtin.square", or the id of a tip of
   *  the brush tip library (its PNG file's name without ".png", such as
   *  "default-chalk"), a "snapshot:" id from velmor.brushes.getCurrent; an
   *  unknown id throws "Invalid stroke argument: tipId". */
  tipId?: string;
  /** A preset to start from: "soft_round", "hard_round" (also "round"),
   *  "square", "pencil", "ink", "airbrush", or a saved preset's id; the
   *  stroke's own keys win over the preset's. */
  presetId?: string;
  /** Dab distance in tip diameters, 0.01..10. */
  spacing?: number;
  /** Degrees, -180..360. */
  angle?: number;
  /** Percent, 1..100. */
  roundness?: number;
  dynamics?: object;
  mixer?: { wet?: number; load?: number; mix?: number; sampleAllLayers?: boolean };
  pen?: {
    pressureSize?: boolean;
    pressureOpacity?: boolean;
    sizeMinimum?: number;
    opacityMinimum?: number;
    tiltShape?: boolean;
    tiltMinimumRoundness?: number;
  };
  smoothing?: {
    amount?: number;
    pulledString?: boolean;
    catchUp?: boolean;
    catchUpOnEnd?: boolean;
    adjustForZoom?: boolean;
    referenceZoom?: number;
  };
  airbrush?: boolean;
  mode?: string;
}

interface Palette {
  colors: string[];
  names: string[];
  /** Whether palette editing is on. */
  enabled: boolean;
  /** 0..255, or null when palette editing is off. */
  alphaThreshold: number | null;
  /** Bits per index of the document's indexed palette, 0 without one. */
  sourceBitDepth: number;
}

interface PaletteOptions {
  names?: string[];
  /** Default true. */
  enabled?: boolean;
  /** An integer 0..255; default 128. */
  alphaThreshold?: number;
}

// ---- Save options: written by the test suite from the option rules (ControlKitTables); edit the code, not this block.

/** Options of saveAs and exportAs for a .psd, .psb path. */
interface PhotoshopSaveOptions {
  /** default normal; layers in blend modes the file cannot store: saved as Normal, or baked into Normal layers that keep the look. */
  unsupportedBlendModes?: "normal" | "bake";
}

/** Options of saveAs and exportAs for a .psdt path. */
interface PhotoshopTemplateSaveOptions {
  /** default normal; layers in blend modes the file cannot store: saved as Normal, or baked into Normal layers that keep the look. */
  unsupportedBlendModes?: "normal" | "bake";
}

/** Options of saveAs and exportAs for a .png path. */
interface PngSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** default false; the visible top-level layers as frames; not with pngColors "palette". */
  animate?: boolean;
  /** 0..65535; default 0; 0 loops forever. */
  loopCount?: number;
  /** 0..16777215; default 100. */
  frameDelayMs?: number;
  /** default false; each frame is drawn over the ones before. */
  keepEarlierFrames?: boolean;
  /** default full. */
  pngColors?: "full" | "palette";
  /** 2..256; default 256; PNG: needs pngColors "palette". */
  colors?: number;
  /** default none; PNG: needs pngColors "palette". */
  dither?: "none" | "diffusion";
  /** 0..100; default 100; PNG: needs pngColors "palette". */
  ditherAmount?: number;
}

/** Options of saveAs and exportAs for a .jpg, .jpeg path. */
interface JpegSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** default rgb; "cmyk" converts through the working CMYK profile. */
  colorMode?: "rgb" | "cmyk";
  /** default false; needs colorMode "cmyk". */
  blackInkOnly?: boolean;
  /** 0..100; default 95. */
  quality?: number;
  /** default true; an EXIF thumbnail; never for CMYK. */
  thumbnail?: boolean;
  /** default false. */
  progressive?: boolean;
  /** default false. */
  optimizeCoding?: boolean;
}

/** Options of saveAs and exportAs for a .bmp path. */
interface BitmapSaveOptions {
  /** default rgba32. */
  encoding?: "rgba32" | "rgb24" | "indexed8" | "indexed4" | "indexed2";
  /** default exact; for the indexed encodings. */
  paletteMode?: "exact" | "quantize" | "paletteFile";
  /** default ""; a palette file, for paletteMode "paletteFile". */
  palettePath?: string;
}

/** Options of saveAs and exportAs for a .tif, .tiff path. */
interface TiffSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** default rgb; "cmyk" converts through the working CMYK profile. */
  colorMode?: "rgb" | "cmyk";
  /** default false; needs colorMode "cmyk". */
  blackInkOnly?: boolean;
  /** default normal; layers in blend modes the file cannot store: saved as Normal, or baked into Normal layers that keep the look. */
  unsupportedBlendModes?: "normal" | "bake";
  /** default (the document's); needs colorMode "rgb". */
  layers?: boolean;
}

/** Options of saveAs and exportAs for a .webp path. */
interface WebpSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** 0..100; default 75. */
  quality?: number;
  /** default false. */
  lossless?: boolean;
}

/** Options of saveAs and exportAs for a .gif path. */
interface GifSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** default false; the visible top-level layers as frames. */
  animate?: boolean;
  /** 0..16777215; default 100; stored in hundredths of a second. */
  frameDelayMs?: number;
  /** default false; each frame is drawn over the ones before. */
  keepEarlierFrames?: boolean;
  /** 2..256; default 256; PNG: needs pngColors "palette". */
  colors?: number;
  /** default none; PNG: needs pngColors "palette". */
  dither?: "none" | "diffusion";
  /** 0..100; default 100; PNG: needs pngColors "palette". */
  ditherAmount?: number;
}

/** Options of saveAs and exportAs for a .aseprite, .ase path. */
interface AsepriteSaveOptions {
  /** default normal; layers in blend modes the file cannot store: saved as Normal, or baked into Normal layers that keep the look. */
  unsupportedBlendModes?: "normal" | "bake";
}

/** Options of saveAs and exportAs for a .ico path. */
interface WindowsIconSaveOptions {
  /** default auto. */
  resample?: "auto" | "nearest" | "smooth";
  /** sizes from 16, 24, 32, 48, 64, 128, 256; default [16, 24, 32, 48, 64, 128, 256]. */
  sizes?: number[];
}

/** Options of saveAs and exportAs for a .cur path. */
interface WindowsCursorSaveOptions {
  /** default auto. */
  resample?: "auto" | "nearest" | "smooth";
  /** sizes from 16, 24, 32, 48, 64, 128, 256; default [16, 24, 32, 48, 64, 128, 256]. */
  sizes?: number[];
  /** 0..255; default {x: 0, y: 0}. */
  hotspot?: { x: number; y: number };
}

/** Options of saveAs and exportAs for a .pdf path. */
interface PdfSaveOptions {
  /** default rgb; "cmyk" converts through the working CMYK profile. */
  colorMode?: "rgb" | "cmyk";
  /** default false; needs colorMode "cmyk". */
  blackInkOnly?: boolean;
  /** default artboards; what becomes a page. */
  pages?: "artboards" | "groups" | "canvas";
  /** default true; true is pages "artboards", false pages "canvas". */
  artboardPages?: boolean;
  /** default true; images kept lossless, else JPEG. */
  lossless?: boolean;
  /** default lossless; sets lossless and the JPEG quality together. */
  imageQuality?: "lossless" | "high" | "medium" | "low";
  /** default false. */
  editableLayers?: boolean;
  /** default true. */
  searchableText?: boolean;
  /** default false. */
  missingFontsAsImages?: boolean;
  /** default true. */
  keepOriginalImageData?: boolean;
}

/** Options of saveAs and exportAs for a .avif path. */
interface AvifSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** 0..100; default 80. */
  quality?: number;
  /** default false. */
  lossless?: boolean;
  /** 0..10; default 6. */
  speed?: number;
}

/** Options of saveAs and exportAs for a .jxl path. */
interface JpegXlSaveOptions {
  /** default all. */
  metadata?: "all" | "copyright" | "basic" | "none";
  /** 1..100; default 90. */
  quality?: number;
  /** default false. */
  lossless?: boolean;
  /** 1..9; default 7. */
  effort?: number;
  /** default false; the visible top-level layers as frames. */
  animate?: boolean;
  /** 0..65535; default 0; 0 loops forever. */
  loopCount?: number;
  /** 0..16777215; default 100. */
  frameDelayMs?: number;
  /** default false; each frame is drawn over the ones before. */
  keepEarlierFrames?: boolean;
}

/** Options of saveAs and exportAs for a .vntex path. */
interface VantorTextureSaveOptions {
  /** 1..100; default 90; for encoding "jpeg". */
  quality?: number;
  /** default rgba8. */
  encoding?: "rgba8" | "rgba4444" | "jpeg";
  /** default true. */
  compress?: boolean;
  /** default pad. */
  powerOfTwo?: "pad" | "stretch" | "none";
  /** default false. */
  forceAlpha?: boolean;
  /** default false. */
  forceSquare?: boolean;
}

/** Options of saveAs and exportAs for a .dds path. */
interface DirectdrawSurfaceSaveOptions {
  /** default auto. */
  compression?: "auto" | "uncompressed" | "bc1" | "bc3" | "bc4" | "bc5" | "bc7";
  /** default auto. */
  mipmaps?: "auto" | "on" | "off";
}

/** Options of saveAs and exportAs for a .jp2, .j2k, .j2c, .jpc, .jpx, .jpf path. */
interface Jpeg2000SaveOptions {
  /** 1..100; default 80. */
  quality?: number;
  /** default true. */
  lossless?: boolean;
}

/** Keys that do not belong to the path's format are refused by name ('saveAs: option "quality" does not
 *  apply to a .psd file.'), and so is a value of the wrong kind or out of range. */
type SaveOptions =
  | PhotoshopSaveOptions
  | PhotoshopTemplateSaveOptions
  | PngSaveOptions
  | JpegSaveOptions
  | BitmapSaveOptions
  | TiffSaveOptions
  | WebpSaveOptions
  | GifSaveOptions
  | AsepriteSaveOptions
  | WindowsIconSaveOptions
  | WindowsCursorSaveOptions
  | PdfSaveOptions
  | AvifSaveOptions
  | JpegXlSaveOptions
  | VantorTextureSaveOptions
  | DirectdrawSurfaceSaveOptions
  | Jpeg2000SaveOptions;

// ---- End of the save options.

/** One anchor of a path, in document pixels (each coordinate within
 *  ±100000). A control point left out sits on its anchor (a corner). */
interface PathAnchor {
  x: number;
  y: number;
  /** The incoming control point. */
  inX?: number;
  inY?: number;
  /** The outgoing control point. */
  outX?: number;
  outY?: number;
  /** Linked handles; default false. */
  smooth?: boolean;
}

interface PathSubpath {
  /** At least 2 anchors; at most 100000 in the whole path. */
  anchors: PathAnchor[];
  /** Default true. */
  closed?: boolean;
  /** How the subpath's shape combines with those before it; default "unite".
   *  Every subpath of one group has the same operation. */
  operation?: "unite" | "subtract" | "intersect" | "exclude";
  /** Shape group, a whole number 0..2147483646; default the subpath's index
   *  (each subpath its own shape). */
  group?: number;
}

/** The path form: at most 4096 subpaths. `getPath` answers it with every key
 *  filled in. Unknown keys, wrong types and values out of range are refused
 *  (never clamped) with "Invalid vector option or target: KEY.", naming the
 *  first offending key in ascending key order. */
interface PathData {
  subpaths: PathSubpath[];
}

/** [a, b, c, d, e, f]: x' = a*x + c*y + e, y' = b*x + d*y + f; six finite
 *  numbers of at most 100000 in absolute value, |a*d - b*c| at least 1e-12. */
type Matrix = [number, number, number, number, number, number];

/** A saved path or the work path of a document. The object follows its path
 *  by id through renames, moves and saving; once the path is removed every
 *  member throws "Invalid vector option or target: path.id.". Refused calls
 *  change nothing and take no undo step; a call that changes nothing takes
 *  none either. */
interface VelmorPath {
  readonly id: string;
  /** Only a saved path can be renamed ("...: path.kind." for the work path). */
  name: string;
  readonly kind: "saved" | "work";
  getPath(): PathData;
  /** An empty `subpaths` list is allowed. */
  setPath(data: PathData): void;
  /** The transformed path must stay within the path form's limits. */
  transform(matrix: Matrix): void;
  /** A saved copy at the end of the list (never the clipping path), named
   *  `name` or, without one, like this path. */
  duplicate(name?: string): VelmorPath;
  remove(): void;
  /** Moves a saved path to `index` (a whole number) among the saved paths;
   *  the work path keeps its place. */
  moveTo(index: number): void;
  /** Makes the document active and targets this path. */
  activate(): void;
  /** The work path becomes a saved path named `name`, keeping its id, at the
   *  end of the list (the document then has no work path); a saved path is
   *  renamed. */
  save(name: string): void;
}

/** A rectangle with `radius` or `radii` [top-left, top-right, bottom-right,
 *  bottom-left] (each 0..30000, not both) is a rounded rectangle. */
interface RectangleGeometry {
  type: "rectangle" | "roundedRectangle";
  x: number;
  y: number;
  width: number;
  height: number;
  radius?: number;
  radii?: [number, number, number, number];
}

/** The geometry of a new shape or of a shape's new outline, in document
 *  pixels (coordinates within ±100000, sizes 0.001..30000), angles in
 *  degrees. Keys that do not belong to the type are refused by name. A
 *  generated outline that would pass ±100000 is refused with the anchor key
 *  ("x", "outY", ...). */
type ShapeGeometry =
  | RectangleGeometry
  | { type: "ellipse"; x: number; y: number; width: number; height: number }
  /** A shape of the custom shape library (see listVectorResources), or a
   *  built-in one such as "shape.builtin.star", fitted to the box; another
   *  id is refused. */
  | { type: "custom"; x: number; y: number; width: number; height: number; resourceId: string }
  /** Ends at least 0.001 apart; weight default 1; arrow sizes default 4 and 5
   *  times the weight (at most 30000); concavity a whole number -50..50. */
  | { type: "line"; x1: number; y1: number; x2: number; y2: number; weight?: number;
      arrowStart?: boolean; arrowEnd?: boolean; arrowWidth?: number; arrowLength?: number;
      arrowConcavity?: number }
  /** `radius` (0.5..30000) reaches the corners; sides 3..100 (default 5);
   *  starInset 1..99 makes a star; angle default -90 (first corner up). A
   *  cornerRadius larger than the corners allow is reduced. innerRadius and
   *  the curves (-200..200) count only for stars. */
  | { type: "polygon"; cx: number; cy: number; radius: number; sides?: number; starInset?: number;
      angle?: number; cornerRadius?: number; innerRadius?: number; leftCurve?: number; rightCurve?: number }
  | { type: "path"; path: PathData };

/** One gradient colour stop; sorted by position when read (equal positions
 *  keep their order). `kind` "foreground"/"background" stops take the
 *  gradient form's `foreground`/`background` colours. */
interface GradientColorStop { position: number; color?: ColorText; midpoint?: number; kind?: "color" | "foreground" | "background" }
/** `opacity` is a fraction, 0..1 (layer and stroke opacities are percentages). */
interface GradientAlphaStop { position: number; opacity: number; midpoint?: number }

/** Every key is optional and keeps the current value when left out. A solid
 *  gradient without stops is black to white. At most 256 stops of each kind. */
interface GradientForm {
  /** A gradient library preset (see listVectorResources: the library starts
   *  with twenty); not with stops, noise or form. */
  presetId?: string;
  form?: "solid" | "noise";
  name?: string;
  type?: "linear" | "radial" | "angle" | "reflected" | "diamond";
  colorStops?: GradientColorStop[];
  alphaStops?: GradientAlphaStop[];
  /** 0..4096. */
  smoothness?: number;
  angle?: number;
  /** 1 = 100 %. */
  scale?: number;
  reverse?: boolean;
  dither?: boolean;
  interpolation?: "classic" | "perceptual" | "linear" | "smooth" | "stripes";
  alignWithLayer?: boolean;
  offsetX?: number;
  offsetY?: number;
  noise?: { seed?: number; roughness?: number; transparency?: boolean; restrictColors?: boolean;
            colorModel?: "rgb" | "hsb" | "lab"; minimum?: [number, number, number, number];
            maximum?: [number, number, number, number] };
  /** Colours for foreground and background stops; default black and white. */
  foreground?: ColorText;
  background?: ColorText;
}

/** A fill or a stroke's paint, read on top of the current one: an absent key
 *  (even `type`) keeps what is there, and "none" keeps the colour, gradient
 *  and pattern for later. A colour text is a solid paint; colours must be
 *  opaque and are answered as "#rrggbb". */
type Paint =
  | "none"
  | ColorText
  | { type?: "none" }
  | { type?: "solid"; color?: ColorText }
  | { type?: "gradient"; gradient?: GradientForm }
  /** A document pattern, or a library pattern (copied into the document once);
   *  see listVectorResources. Answered with source "document". */
  | { type?: "pattern"; source?: "document" | "library"; resourceId?: string; scale?: number;
      angle?: number; linked?: boolean; offsetX?: number; offsetY?: number };

/** A shape's stroke, read on top of the current one. */
interface StrokeForm {
  enabled?: boolean;
  /** Whether the shape's fill is painted. */
  fillEnabled?: boolean;
  /** 0..30000 pixels. */
  width?: number;
  paint?: Paint;
  alignment?: "inside" | "center" | "outside";
  cap?: "butt" | "round" | "square";
  join?: "miter" | "round" | "bevel";
  /** Dash and gap lengths in multiples of the width (at most 64, each
   *  0..10000, one above 0); [] is a solid line. */
  dashes?: number[];
  dashOffset?: number;
  /** 1..10000. */
  miterLimit?: number;
  /** 0..1. */
  opacity?: number;
  /** A blend-mode id other than "pass-through". */
  blendMode?: string;
  scaleLock?: boolean;
  adjust?: boolean;
}

/** What `getShape` answers for a shape or fill layer. */
interface ShapeDescription {
  /** False when the content is locked or the layer's pixels or position are. */
  editable: boolean;
  lockReason: string;
  path: PathData;
  /** The shapes that can be edited again by their geometry, with the shape
   *  group their subpaths carry ("custom" for kinds the form does not
   *  describe; stars are not listed). */
  liveShapes: { group: number; geometry: ShapeGeometry }[];
  fill: Paint;
  stroke: Required<StrokeForm>;
  pathDisabled: boolean;
  pathInverted: boolean;
  feather: number;
  /** Percent 0..100. */
  density: number;
  /** A fill layer has no path and paints the whole canvas. */
  isFillLayer: boolean;
  parts: { groups: number[]; fill: Paint; stroke: Required<StrokeForm>; opacity: number; fillOpacity: number;
           pathDisabled: boolean; pathInverted: boolean; wholeCanvas: boolean }[];
}

/** What the geometry, gradient and paint forms may name. */
interface VectorResources {
  customShapes: { resourceId: string; name: string; folder: string }[];
  gradients: { presetId: string; name: string; folder: string }[];
  patterns: ({ source: "library"; resourceId: string; name: string; folder: string; width: number; height: number }
           | { source: "document"; resourceId: string; name: string; width: number; height: number })[];
}

/** One image of a PDF, as `app.pdfImages` lists it; `page` counts from 1. */
interface VelmorPdfImage {
  number: number;
  page: number;
  width: number;
  height: number;
  type: "jpeg" | "png";
  hasMask: boolean;
}

/** Defaults: lossless, not editable, JPEG quality 90 when lossy, original image data kept, a page per
 *  artboard, searchable text. */
interface PdfExportScriptOptions {
  lossless?: boolean;
  editableLayers?: boolean;
  missingFontsAsImages?: boolean;
  /** true: a page per artboard; false: the whole canvas. */
  artboardPages?: boolean;
  /** "groups": a page per top-level layer group; a document without artboards or groups is one page. */
  pages?: "artboards" | "groups" | "canvas";
  keepOriginalImageData?: boolean;
  searchableText?: boolean;
  /** "lossless", or JPEG at quality 90, 75 or 50. */
  imageQuality?: "lossless" | "high" | "medium" | "low";
}

interface BookPdfScriptOptions {
  /** "bw": 1-bit pages. */
  mode?: "color" | "gray" | "bw";
  /** 1..255: the black-and-white cut. */
  threshold?: number;
  /** Page image resolution, 0 (below 1) for each scan's own, at most 2400. */
  dpi?: number;
  imageQuality?: "lossless" | "high" | "medium" | "low";
  /** "cover" only for a book with a cover scan; [width, height] in inches. */
  pageSize?: "median" | "largest" | "cover" | [number, number];
  title?: string;
  author?: string;
  searchable?: boolean;
  /** Text recognition engine id and language; empty or missing: the stored choice. */
  ocrEngine?: string;
  ocrLanguage?: string;
}

interface VelmorApp {
  readonly apiVersion: number;
  readonly version: string;
  /** The open documents in the window's order. */
  readonly documents: VelmorDocument[];
  readonly activeDocument: VelmorDocument | null;
  undoEnabled: boolean;
  /** Throws "Unknown document ID: ..." for an id that is not open. */
  getDocument(id: string): VelmorDocument;
  open(path: string): VelmorDocument;
  /** The images the PDF's pages paint, each once, numbered from 1; throws "Could not open …: <reason>". */
  pdfImages(path: string): VelmorPdfImage[];
  /** The numbered images (all for none) as unsaved documents "<file>-<number>";
   * throws "Could not open …: The PDF has no image 4." past the last one. */
  openPdfImages(path: string, numbers?: number[], options?: { transparencyAsLayerMask?: boolean }): VelmorDocument[];
  /** One document or several, each giving its pages in order, into one PDF; the options apply to this call
   *  only (the later of `lossless`/`imageQuality` and of `artboardPages`/`pages` wins). Throws "Could not
   *  export <path>: <reason>", such as "One of the documents is no longer open.". */
  exportPdf(documents: VelmorDocument | VelmorDocument[], path: string, options?: PdfExportScriptOptions): boolean;
  /** A book scan folder (its book.json and scans) as one PDF, a page image per page, with invisible recognized
   *  text when searchable; the options apply to this call only. Answers the pages written. Throws "buildBookPdf
   *  could not open <folder>: <reason>" or "Could not export <path>: <reason>". */
  buildBookPdf(folder: string, path: string, options?: BookPdfScriptOptions): number;
  /** A new RGB document of 1..30000 pixels a side with a "Background" layer; it becomes active. */
  newDocument(width: number, height: number, options?: { name?: string; colorMode?: "rgb" | "cmykProof" }): VelmorDocument;
  alert(text: string): void;
  prompt(text: string, defaultValue?: string): string | null;
  chooseFolder(title?: string): string;
  chooseOpenFile(title?: string, filter?: string): string;
  chooseSaveFile(title?: string, filter?: string): string;
  /** Refused inside the connector: use the scripting interface. */
  runCommand(commandId: string): boolean;
  commandIds(): string[];
  /** The installed font families, each once (foundry suffixes dropped, names
   *  equal but for case merged), with their style names and the names of the
   *  writing systems they support. */
  listFonts(): { family: string; styles: string[]; writingSystems: string[] }[];
  /** The CMYK working space used for conversions and proofing. */
  readonly cmykProfile: {
    name: string;
    hasProfile: boolean;
    intent: "perceptual" | "relative-colorimetric" | "saturation" | "absolute-colorimetric";
    blackPointCompensation: boolean;
  };
  /** Ink percentages (0..100) of a colour through the working space. */
  colorToCmyk(color: string): { c: number; m: number; y: number; k: number };
  /** True without a CMYK profile. */
  colorInCmykGamut(color: string): boolean;
  /** "#rrggbb"; throws "CMYK values are percentages from 0 to 100" for anything else. */
  cmykToColor(cyan: number, magenta: number, yellow: number, black: number): string;
  /** The screens, the primary one first. No HDR is reported on this platform. */
  displayInfo(): {
    name: string; x: number; y: number; width: number; height: number; devicePixelRatio: number;
    primary: boolean; hdrQueried: boolean; hdrEnabled: boolean; headroom: number; potentialHeadroom: number;
    sdrWhiteNits: number | null; peakNits: number | null; fullFrameNits: number | null; minNits: number | null;
    remoteSession: boolean;
  }[];
  /** False on this build: the invisible watermark models cannot run here. */
  readonly watermarkModelsAvailable: boolean;
  /** The invisible watermark choices as stored. */
  readonly watermarkPreferences: WatermarkPreferences;
  /** Stores the members given (the others keep their values), all or none:
   *  "setWatermarkPreferences: unknown option %1." for another member or a
   *  value of another type. Refused for a client attached to the person's
   *  window, whose preferences need their consent. */
  setWatermarkPreferences(preferences: Partial<WatermarkPreferences>): void;
  /** What saves add to the file information, as stored. */
  readonly saveMetadataPreferences: SaveMetadataPreferences;
  /** As setWatermarkPreferences; texts are stored trimmed. */
  setSaveMetadataPreferences(preferences: Partial<SaveMetadataPreferences>): void;
  /** Fetches the High Quality object selection model (checksum-verified) and
   *  waits for it; true when it is there. Throws "The High Quality model could
   *  not be downloaded: <reason>" or "The download was cancelled."; refused
   *  for a client attached to the person's window. */
  downloadObjectSelectionModel(): boolean;
  /** As downloadObjectSelectionModel, for the watermark models ("The watermark
   *  models could not be downloaded: <reason>"). */
  downloadWatermarkModels(): boolean;
}

interface WatermarkPreferences {
  /** Printable ASCII of at most 8 characters. */
  text: string;
  addOnSave: "never" | "ask" | "always";
  checkOnOpen: boolean;
}

interface SaveMetadataPreferences {
  mode: "none" | "basic" | "personal";
  name: string;
  copyright: string;
  email: string;
  website: string;
  askBeforeAdding: boolean;
  /** "" or a PLUS Data Mining vocabulary URI. */
  dataMining: string;
}

interface FileInfoContact {
  address: string; city: string; region: string; postalCode: string;
  country: string; phone: string; email: string; url: string;
}

/** A document's File Info, merged from its XMP, IPTC and EXIF. */
interface FileInfo {
  title: string; authorTitle: string; description: string; descriptionWriter: string;
  copyrightNotice: string; copyrightUrl: string; headline: string; dateCreated: string;
  city: string; state: string; country: string; countryCode: string; sublocation: string;
  credit: string; source: string; instructions: string; jobIdentifier: string;
  usageTerms: string; otherConstraints: string;
  authors: string[]; keywords: string[]; scene: string[]; subjectCode: string[];
  contact: FileInfoContact;
  /** -1 (rejected), 0 (none) to 5. */
  rating: number;
  copyrightStatus: "unknown" | "copyrighted" | "publicDomain";
  intellectualGenre: string;
  /** "" or a PLUS Data Mining vocabulary URI. */
  dataMining: string;
  /** Read only, as are modified, creatorTool and sourceFormat. */
  readonly created: string;
  readonly modified: string;
  readonly creatorTool: string;
  readonly sourceFormat: string;
}

/** One metadata row, in the order EXIF, XMP, IPTC-IIM, Photoshop, ICC profile,
 *  PNG colour chunks, free texts, items noticed on reading. */
interface MetadataEntry {
  /** "EXIF GPS", "XMP dc", "IPTC-IIM", "Photoshop", "ICC profile", "PNG color", ... */
  group: string;
  name: string;
  value: string;
  /** "EXIF", "XMP", "IPTC", "8BIM 1061", "embedded", "source file", "PNG chunk", ... */
  source: string;
  privacy: "none" | "location" | "deviceIdentity" | "personal" | "hiddenImage" | "editHistory"
    | "machineInfo" | "timestamp" | "aiPrompt" | "provenance" | "watermark";
}

/** One face of findMatchingFonts, closest first: `difference` lower is closer
 *  (4 decimals), `pixelSize` the text size that redraws the pixels, `size` the
 *  same in points at the document's resolution, `tracking` the best letter
 *  spacing. */
interface FontMatch { family: string; style: string; difference: number; pixelSize: number; size: number;
                      tracking: number }
interface FontMatchResult { matches: FontMatch[]; fontsTried: number; fontsSkipped: number }
/** `rect`: the area in document pixels (an absent width or height makes it
 *  empty); `count` 1 to 200, default 20; `families`: only these families
 *  (trimmed, any case). */
interface FontMatchOptions { rect?: { x?: number; y?: number; width?: number; height?: number }; count?: number;
                             families?: string[] }

/** A box in document pixels. */
interface OcrBox { x: number; y: number; width: number; height: number }
interface OcrWord extends OcrBox { text: string }
interface OcrLine extends OcrBox { text: string; angle: number; vertical: boolean; words: OcrWord[] }
/** `text`: the lines joined with "\n"; `angle`: the page angle, 0 when the
 *  engine reports none; `group`: the added "Recognized Text" group, or null. */
interface RecognizeTextResult { engine: string; language: string; text: string; angle: number; lines: OcrLine[];
                                group: VelmorLayer | null }
/** `engine` and `language`: empty for the preferred ones; `rect` in document
 *  pixels (an absent width or height makes it empty); `layers` default
 *  "none"; `grouping` default "blocks"; `font` trimmed, empty for the Type
 *  tool's family; `matchStyle` default true; `color` default "sample". */
interface RecognizeTextOptions { engine?: string; language?: string;
                                 rect?: { x?: number; y?: number; width?: number; height?: number };
                                 layers?: "none" | "visible" | "hidden" | "replace"; grouping?: "blocks" | "lines";
                                 font?: string; matchStyle?: boolean; color?: string }

/** `feather` 0 to 1000 pixels; `antialias` and `sampleAllLayers` default true. */
interface AutomaticSelectionOptions { operation?: "replace" | "add" | "subtract" | "intersect"; feather?: number;
                                      antialias?: boolean; sampleAllLayers?: boolean }
interface ObjectSelectOptions { rect?: { x?: number; y?: number; width?: number; height?: number };
                                point?: { x: number; y: number }; operation?: "replace" | "add" | "subtract";
                                feather?: number; antialias?: boolean; sampleAllLayers?: boolean }

/** A known invisible watermark found in the pixels. */
interface WatermarkMatch { id: string; name: string; bits: number; differingBits: number; redBlueSwapped: boolean }
/** A TrustMark mark read by one decoder; `bits` is "0"/"1" per payload bit. */
interface TrustMarkMarkInfo { variant: "Q" | "P" | "C"; schema: string; text: string; id: string; bits: string;
                              correctedBits: number; confidence: number }
interface WatermarkCheckInfo { id: string; name: string; status: "found" | "notFound" | "notChecked"; reason: string;
                               detail: string; match?: WatermarkMatch; mark?: TrustMarkMarkInfo;
                               declarations?: string[] }
interface WatermarkScan { scanned: boolean; matches: WatermarkMatch[];
                          trustmark: { available: boolean; marks: TrustMarkMarkInfo[] }; checks: WatermarkCheckInfo[] }

interface VelmorDocument {
  readonly id: string;
  readonly fileInfo: FileInfo;
  /** The XMP packet as text; "" when there is none. */
  readonly xmp: string;
  /** Only the keys given change; texts are trimmed, empty list items dropped.
   *  Every key is checked first: a refused call changes nothing, and values
   *  equal to the current ones make no undo step. */
  setFileInfo(fields: Partial<Omit<FileInfo, "contact" | "created" | "modified" | "creatorTool" | "sourceFormat">>
    & { contact?: Partial<FileInfoContact> }): void;
  /** Every metadata entry with its privacy class; [] when the document is closed. */
  metadataEntries(): MetadataEntry[];
  /** Removes every metadata block; the colour profile stays unless keepColorProfile is false. */
  stripMetadata(options?: { keepColorProfile?: boolean }): void;
  /** True when GPS data was removed. */
  removeLocation(): boolean;
  /** True when edit-history data (XMP history, camera-raw settings, ...) was removed. */
  removeEditHistory(): boolean;
  readonly modified: boolean;
  readonly canUndo: boolean;
  readonly canRedo: boolean;
  readonly width: number;
  readonly height: number;
  readonly name: string;
  readonly path: string;
  readonly importNotes: string[];
  cmykProof: boolean;
  readonly colorProfile: string;
  readonly bitDepth: number;
  readonly resolution: number;
  /** Top-level layers, bottom first. */
  readonly layers: VelmorLayer[];
  activeLayer: VelmorLayer | null;
  readonly selection: VelmorSelection;

  /** Only before the script's first change. */
  undo(): boolean;
  redo(): boolean;
  /** Throws "Unknown layer ID: ..." for an unknown id. */
  getLayer(id: string): VelmorLayer;
  renderPreview(path: string, options?: object): object;
  /** The document's palette, or null when it has none. */
  getPalette(): Palette | null;
  /** 1..256 opaque colours; `names`, when given, has one single-line name per colour. */
  setPalette(colors: ColorText[], options?: PaletteOptions): void;
  /** Reads a .pal, .gpl, .hex, .act, .aco or .ase file and sets it as the palette
   *  (the file's names unless `options.names` is given); returns getPalette(). */
  loadPalette(path: string, options?: PaletteOptions): Palette;
  /** Writes the palette as .pal, .gpl, .hex, .act or .aco (by the path's suffix);
   *  `name` is the palette name stored where the format has one. Throws
   *  "The document has no palette." without one. */
  savePalette(path: string, name?: string): boolean;
  /** A new transparent pixel layer above the others. */
  addLayer(name?: string): VelmorLayer;
  /** Adds each image file as a layer centred on the canvas, on top of the stack
   *  (RGB documents only); one unreadable file adds nothing and throws. The
   *  files are stacked in the order given, so the last path ends up on top, and
   *  the answer lists the new layers in the REVERSE order of the paths:
   *  element 0 is the layer of the last path (the topmost). */
  importFilesAsLayers(paths: string | string[]): VelmorLayer[];
  /** Places an image or PSD file as a smart object layer on top of the stack,
   *  embedded or (`linked: true`) kept as a link to the file; one undo step.
   *  Its own size (fitted inside the canvas when larger) and centred unless
   *  given: `width` or `height` alone keeps the aspect ratio, `scale` applies
   *  to the file's own size, `x`/`y` put the top left there. Throws
   *  "addSmartObject: … must be a finite number.", "addSmartObject: unknown
   *  option ….", "Could not read …", "Could not decode …" and "The placed
   *  position or size is out of range". */
  addSmartObject(path: string, options?: SmartObjectPlaceOptions): VelmorLayer;
  /** A new text layer made through the Type tool's inline editor, as if
   *  typed: point text at (x, y) by default, box text with `box`, area text
   *  inside the closed contour `area`, or text along `path` (its part
   *  `pathRange`, in segment parameters). Horizontal point text stands on its
   *  alignment point, as the Type tool keeps it when the text changes: x is
   *  where left-aligned (and justified) text starts, where `align: 'center'`
   *  text is centred and where `'right'` text ends (its visible letters); y
   *  is the top of the first line. Box text takes (x, y) as the box's top-left
   *  corner. Like every text edit of a script, it leaves the window's active
   *  tool on Type: the typing runs through that tool (the colours and the
   *  other tools' settings stay as they were). Only the listed keys are
   *  read, in this order; keys of other types are ignored. Throws "box must be {width,
   *  height} of at least 16 document pixels each." (also above 30000),
   *  "orientation must be ...", "direction must be ...", "align must be ...",
   *  "Invalid vector option or target: area/box" (path/box, path/area,
   *  area.closedContour, path.oneContour, pathRange.startEnd,
   *  pathRange.outsidePath) and "Could not create the text layer.". */
  addTextLayer(text: string | TextRunInput[], options?: TextLayerOptions): VelmorLayer;
  /** The first layer with that name. */
  findLayer(name: string): VelmorLayer | null;
  /** Counts the matches in the document's text layers (or only in `layers`:
   *  listed text layers and the text layers inside listed groups, each once).
   *  Layers whose pixels are locked (also by a group) or whose geometry is
   *  protected are counted apart. Nothing changes. Throws "findText: the text
   *  to find must not be empty.", "findText: options must be an object.",
   *  "findText: layers must be a nonempty array of layers of this document."
   *  and "findText: unknown option %1.". */
  findText(find: string, options?: TextSearchOptions): { matches: number; layers: number;
                                                          lockedMatches: number; lockedLayers: number };
  /** Draws `text` in every installed face (or those of `families`) and
   *  ranks them against the composite, cut to `rect`.
   *  Nothing changes. Throws "Invalid findMatchingFonts option: %1.",
   *  "The document is no longer open.", "There is nothing in the selection to compare.",
   *  "There is nothing in that area to read text from.", "Type the text the
   *  selection shows.", "The selection holds no text to compare: select one
   *  line of text." and "The script was interrupted.". */
  findMatchingFonts(text: string, options?: FontMatchOptions): FontMatchResult;
  /** Reads the text of the composite (cut to `rect`); on request adds a group
   *  of editable text layers above everything (one undo step). Throws "Invalid recognizeText option: %1.",
   *  "The document is no longer open.", "The script was interrupted.", "There is no
   *  text recognition engine named "%1".", "No text recognition engine is available
   *  on this system.", "Text recognition is not available: %1.", "The text
   *  recognition engine has no language "%1".", "There is nothing in
   *  that area to read text from.", "Text recognition failed: %1" and "The document
   *  changed while its text was being recognized."; after an error nothing was added. */
  recognizeText(options?: RecognizeTextOptions): RecognizeTextResult;
  /** Scans the flattened image for every known invisible watermark: the
   *  block-chroma patterns of image generators, then TrustMark Q, P and C
   *  (`available` false and no marks in this build: the models cannot run),
   *  then the Content Credentials the metadata declares. Nothing changes.
   *  Throws "TrustMark could not run: %1". */
  scanForWatermarks(): WatermarkScan;
  /** Embeds a TrustMark Q watermark carrying `text` (printable ASCII, at
   *  most 5/8/9/10 characters for BCH_SUPER/BCH_5/BCH_4/BCH_3) or `id`
   *  (hexadecimal, "0x" allowed), else a random id, into the active pixel
   *  layer, which must fill the image of an 8-bit document (one undo step).
   *  Options are checked first ("addInvisibleWatermark: unknown option %1.",
   *  "... takes text or id, not both.", "... holds at most %2 characters.",
   *  "... id must be hexadecimal.", "... strength must be between 0.1 and 2.");
   *  in this build every call that passes them throws "The watermark models
   *  are not downloaded; call app.downloadWatermarkModels() first.". */
  addInvisibleWatermark(options?: { text?: string; id?: string; schema?: "BCH_SUPER" | "BCH_5" | "BCH_4" | "BCH_3";
                                    strength?: number }): { schema: string; text: string; id: string };
  /** Replaces every match in the editable text layers, through the inline
   *  editor, under the run's one undo step; locked layers are never changed
   *  and are counted in `lockedLayers`. Without an editable match nothing
   *  changes and no undo step is taken. An empty replacement deletes the
   *  matches. Throws as findText (naming replaceText) and "Could not edit the
   *  text layer.". */
  replaceText(find: string, replacement: string, options?: TextSearchOptions): { replaced: number; layers: number;
                                                                                  lockedLayers: number };
  /** An empty pass-through group on top of the stack; it becomes active. */
  addGroup(name: string): VelmorLayer;
  /** Puts sibling layers (no artboards) into a new pass-through group, which
   *  takes the place of the lowest of them and becomes active; their stacking
   *  order is kept whatever the array's order. */
  groupLayers(layers: VelmorLayer[], name: string): VelmorLayer;
  /** Moves the layers as one block, in their stacking order: into the group
   *  `parentId` (a layer id text) or, without it or with null, to the top
   *  level; at `index` (0 = bottom) counted after they left, by default the
   *  top. A move that changes nothing leaves no undo step. Errors of addGroup,
   *  groupLayers and moveLayers read "Invalid vector option or target: <name>."
   *  with names such as "layers.parent", "parentId.cycle", "index". */
  moveLayers(layers: VelmorLayer[], destination: { parentId?: string | null; index?: number }): void;
  /** Merges the layers as the Merge Layers command plans it and answers the
   *  result layers (each keeps the id and name of its bottom source). Runs of
   *  neighbouring compatible layers merge; with `keepVectors` (default true)
   *  shape layers merge into editable shape layers and plain pixel layers
   *  into pixels, everything else stays apart; `keepVectors: false`
   *  composites the chosen visible layers into pixels. A chosen plain
   *  pass-through group dissolves unless `withinGroups` is true.
   *  `separateVectorTypes` (default true) keeps solid, gradient and pattern
   *  shapes apart. `singleVector: true` makes one shape layer of every chosen
   *  shape layer, or throws every reason it cannot, one line each, such as
   *  "S2: Show this layer and its parent groups first."; `effectsFrom` (a
   *  chosen shape layer, needs singleVector) gives the result that layer's
   *  effects. Hidden, locked and clipped layers stay apart. A failed render
   *  throws "Could not merge the layers. The original layers are unchanged.";
   *  a refused or blocked merge leaves no undo step. */
  mergeLayers(layers: VelmorLayer[], options?: {
    keepVectors?: boolean; withinGroups?: boolean; separateVectorTypes?: boolean;
    singleVector?: boolean; effectsFrom?: VelmorLayer;
  }): VelmorLayer[];
  /** Joins shape layers of one folder into the bottom one with "unite",
   *  "subtract", "intersect" or "exclude"; it becomes active. */
  combineShapes(layers: VelmorLayer[], op: "unite" | "subtract" | "intersect" | "exclude"): VelmorLayer;
  /** Replaces every layer by one active "Background" pixel layer holding the
   *  visible composite at the document's bit depth. */
  flatten(): void;
  /** Moves the given layers (default: the selected ones, else the active
   *  layer) so that the edge or centre lines up: with alignTo "canvas" on the
   *  canvas; otherwise on the selection's bounds when there is a selection, on
   *  the canvas for a single layer or group, else on all of them together. A
   *  group moves its movable layers together; position-locked layers stay.
   *  Answers the number of layers moved, under the run's undo step. Throws
   *  "alignLayers needs at least one movable layer." and "alignLayers: layers
   *  must be a nonempty array of layers of this document.". */
  alignLayers(edge: "left" | "hcenter" | "right" | "top" | "vcenter" | "bottom",
              options?: { layers?: VelmorLayer[]; alignTo?: "selection" | "canvas" }): number;
  /** Keeps the outermost layers or groups in place and spaces the others so
   *  that the chosen lines (or, with "hspacing" and "vspacing", the gaps) are
   *  even. Answers the number of layers moved. Throws "distributeLayers needs
   *  at least three movable layers." (a group counts once). */
  distributeLayers(mode: "left" | "hcenter" | "right" | "top" | "vcenter" | "bottom" | "hspacing" | "vspacing",
                   options?: { layers?: VelmorLayer[] }): number;
  /** CSS of the layers: one absolutely positioned rule per visible layer with a
   *  box, z-index, opacity, blend mode, paint, border, radius, text and drop
   *  shadows; empty when no layer gives a rule. Throws "cssForLayers needs an
   *  array of layers of this document." for anything else. */
  cssForLayers(layers: VelmorLayer[]): string;
  /** Writes the document in the format of the path's suffix (references/formats.md
   *  lists every suffix with its options): layered formats keep the layer tree
   *  and the file becomes the document's path; a flat format gets the
   *  composite, and when that drops layers the file is a copy and the document
   *  keeps its path and its unsaved state. A suffix that cannot be saved, or a
   *  failed write, writes nothing and answers false, with the reason as a
   *  warning in the run's log; the written file's notes (an OpenEXR file's
   *  conversion to sRGB, say) are info lines "saveAs wrote <path>: <note>". */
  saveAs(path: string, options?: SaveOptions): boolean;
  /** Writes a copy in the same formats as saveAs, logging as saveAs does
   *  under the name exportAs; the document is unchanged. False when nothing
   *  could be written. */
  exportAs(path: string, options?: SaveOptions): boolean;
  /** The flattened document encoded in memory with the format's save options. */
  encodeForWeb(format: "jpeg" | "jxl" | "webp" | "avif" | "png" | "gif",
               options?: JpegSaveOptions | JpegXlSaveOptions | WebpSaveOptions | AvifSaveOptions | PngSaveOptions | GifSaveOptions): { bytes: ArrayBuffer; width: number; height: number };
  /** The visible top-level layers as an animated WebP, top layer first; a delay token ending a layer
   *  name ("Walk 0.25s") sets its frame's delay. Options: quality (0-100, 100 lossless), lossless,
   *  frameDelayMs (the delay of frames without a token, at most 16777215), loopCount (0-65535, 0 for ever;
   *  an opened animated WebP keeps its own), keepEarlierFrames. */
  exportAnimatedWebp(path: string, options?: {quality?: number; lossless?: boolean; frameDelayMs?: number;
                                              loopCount?: number; keepEarlierFrames?: boolean}): boolean;
  /** The same as an animated PNG (.png or .apng), lossless; each later frame stores only what changed.
   *  Options: frameDelayMs, loopCount (an opened animated PNG keeps its own), keepEarlierFrames. */
  exportAnimatedPng(path: string, options?: {frameDelayMs?: number; loopCount?: number;
                                             keepEarlierFrames?: boolean}): boolean;
  /** A copy as a new document, closed when the script ends. */
  createTemporaryCopy(): VelmorDocument;
  /** Closes the document, discarding unsaved changes. */
  close(): void;
  activate(): void;
  /** The flattened document, or a rectangle of it clipped to the canvas. */
  getCompositePixels(rect?: Rect): PixelBlock;

  /** Every path in list order, the work path included. PSD files keep them. */
  readonly paths: VelmorPath[];
  readonly workPath: VelmorPath | null;
  /** Only a saved path of this document can be the clipping path; null clears it. */
  clippingPath: VelmorPath | null;
  /** Throws "Invalid vector option or target: path.id." for an unknown id. */
  getPath(id: string): VelmorPath;
  /** A new saved path at the end of the list; names may repeat. */
  addPath(name: string, data: PathData): VelmorPath;
  /** Replaces the work path's geometry, or adds a work path named "Work Path";
   *  the same geometry again changes nothing and keeps the id. */
  setWorkPath(data: PathData): VelmorPath;

  /** A shape layer (a pixel layer drawn from its vector content, kept
   *  editable) on top of the stack; it becomes active. The fill defaults to
   *  black; a `stroke` object switches the stroke on unless it says
   *  `enabled: false`. Shape errors read "Invalid vector option or target:
   *  <key>." and change nothing. */
  addShape(name: string, geometry: ShapeGeometry, appearance?: { fill?: Paint; stroke?: StrokeForm }): VelmorLayer;
  /** A fill layer painting the whole canvas with the paint, on top of the stack. */
  addFillLayer(name: string, paint: Paint): VelmorLayer;
  /** The custom shapes, gradient presets and patterns the forms may name: the
   *  libraries' entries (twenty gradients to start with; the shape and pattern
   *  libraries start empty) and the document's own patterns. */
  listVectorResources(): VectorResources;

  /** Resamples the whole document to 1..30000 px a side; the same size takes
   *  no undo step. "automatic" is bicubicSharper when shrinking, bicubicSmoother
   *  when enlarging, bicubic otherwise. */
  resizeImage(width: number, height: number,
              options?: { method?: "automatic" | "nearest" | "bilinear" | "bicubic" | "bicubicSmoother" | "bicubicSharper" }): void;
  /** Without options the canvas grows or shrinks at the right and bottom. With
   *  an anchor (default "topLeft") or an x/y offset (where the old top-left
   *  lands; not both) the background's new area takes `fill` (default white);
   *  unknown keys are refused. The selection stays on the same content. */
  resizeCanvas(width: number, height: number,
               options?: { anchor?: "topLeft" | "top" | "topRight" | "left" | "center" | "right" | "bottomLeft" | "bottom" | "bottomRight";
                           x?: number; y?: number; fill?: string }): void;
  /** 16 and 32 need 16/32-bit editing enabled; the same depth changes nothing. */
  convertBitDepth(bits: 8 | 16 | 32): void;
  /** "sRGB" (any case) or the path of an RGB ICC profile file. */
  convertToProfile(profile: string,
                   options?: { intent?: "perceptual" | "relative-colorimetric" | "saturation" | "absolute-colorimetric";
                               blackPointCompensation?: boolean }): void;
  /** The rectangle is clipped to the canvas; one wholly outside throws. */
  crop(x: number, y: number, width: number, height: number): void;
  /** The corners that become top-left, top-right, bottom-right and bottom-left
   *  of an upright result; convex only, not on documents with artboards. The
   *  size defaults to the means of opposite edges; a resolution above 0 is
   *  stored as the print resolution. */
  perspectiveCrop(corners: ([number, number] | { x: number; y: number })[],
                  options?: { width?: number; height?: number; resolution?: number }): void;
  /** Crops away the uniform border and answers the kept rectangle (old
   *  canvas coordinates), or null when nothing was trimmed. */
  trim(options?: { basedOn?: "transparent" | "topLeft" | "bottomRight"; top?: boolean; bottom?: boolean;
                   left?: boolean; right?: boolean; tolerance?: number }): Rect | null;

  /** Artboards, top-most first. Artboard refusals read "Invalid artboard
   *  option or target: <name>." and change nothing; the canvas grows to hold
   *  every artboard, never past 30000 px a side. */
  readonly artboards: VelmorLayer[];
  /** An empty name takes the next free "Artboard n". */
  addArtboard(name: string, rect: { x: number; y: number; width: number; height: number },
              options?: { background?: ArtboardBackground; color?: string }): VelmorLayer;
  /** Top-level layers (not artboards, not on one) onto a new artboard around them. */
  artboardFromLayers(layers: VelmorLayer[], name?: string): VelmorLayer;
  /** Resizes the canvas to the artboards and the loose visible layers;
   *  answers how far the content moved. */
  fitCanvasToArtboards(): { x: number; y: number };
  /** Each artboard to its own file in the folder; answers the written paths. */
  exportArtboards(folder: string, options?: { format?: string; prefix?: string; overwrite?: boolean;
                                              artboards?: VelmorLayer[] }): string[];
}

/** Options of findText and replaceText. Matching ignores letter case
 *  unless `matchCase`; `wholeWords` skips matches inside longer words
 *  (letters, digits, "_" and combining marks join words). Line and paragraph
 *  breaks match one another. */
interface TextSearchOptions {
  matchCase?: boolean;
  wholeWords?: boolean;
  layers?: VelmorLayer[];
}

/** A styled run given by a script: a plain string, or an object whose left
 *  out keys take the format of the layer's first character. Throws "%1: run
 *  %2 needs a text string.", "%1: run %2 has a non-positive size.", "%1: run
 *  %2 caps must be 'small', 'all' or 'none'." and the like. */
type TextRunInput = string | {
  text: string;
  font?: string;
  /** Document pixels, above 0 and at most 8192. */
  size?: number;
  bold?: boolean;
  italic?: boolean;
  color?: ColorText;
  caps?: "none" | "small" | "all" | null;
  script?: "none" | "superscript" | "subscript" | null;
  underline?: boolean;
  strikethrough?: boolean;
  ordinals?: boolean;
  fractions?: boolean;
  ligatures?: boolean;
  contextualAlternates?: boolean;
  discretionaryLigatures?: boolean;
  swash?: boolean;
  stylisticAlternates?: boolean;
  titlingAlternates?: boolean;
};

type TextAlignName = "left" | "center" | "right" | "justify" | "justifyCenter" | "justifyRight" | "justifyAll";

/** Document pixels; a key left out (or null) keeps its value. */
interface TextParagraphInput {
  firstLineIndent?: number | null;
  startIndent?: number | null;
  endIndent?: number | null;
  spaceBefore?: number | null;
  spaceAfter?: number | null;
}

interface TextLayerOptions {
  font?: string;
  /** Document pixels, at most 8192; 0 or less keeps the current size; NaN and infinities are refused. */
  size?: number;
  bold?: boolean;
  italic?: boolean;
  color?: ColorText;
  /** Finite, -1000000 to 1000000 (cut toward zero); NaN and infinities are refused. */
  x?: number;
  y?: number;
  orientation?: "horizontal" | "vertical";
  direction?: "auto" | "ltr" | "rtl";
  /** 16 to 30000 pixels each. */
  box?: { width: number; height: number } | null;
  /** One closed contour of 2 to 100000 anchors, at most 30000 pixels across. */
  area?: PathData | null;
  /** One contour of 2 to 4096 anchors. */
  path?: PathData | null;
  pathRange?: { start: number; end: number } | null;
  align?: TextAlignName;
  paragraph?: TextParagraphInput | null;
}

/** One styled run of a text layer, in text order. */
interface TextRun {
  text: string;
  font: string;
  style: string;
  /** Pixels. */
  size: number;
  bold: boolean;
  italic: boolean;
  /** As stored, such as "#rrggbb". */
  color: string;
  caps: "none" | "small" | "all";
  script: "none" | "superscript" | "subscript";
  underline: boolean;
  strikethrough: boolean;
  ordinals: boolean;
  fractions: boolean;
  ligatures: boolean;
  contextualAlternates: boolean;
  discretionaryLigatures: boolean;
  swash: boolean;
  stylisticAlternates: boolean;
  titlingAlternates: boolean;
}

type ArtboardBackground = "white" | "black" | "transparent" | "color";

interface ArtboardRecord {
  background: ArtboardBackground;
  /** "#rrggbb"; white unless the background is "color". */
  color: string;
  height: number;
  width: number;
  x: number;
  y: number;
}

/** Options of VelmorLayer.removeObject. */
interface RemoveObjectOptions {
  /** Default "contentAware"; anything else is refused. */
  method?: "contentAware" | "nearestEdge";
  /** Which variation (content-aware) or source (nearest edge) to use, from 0;
   *  negative counts as 0. Left out, the nearest edge takes the source after
   *  the one used last on the same selection. */
  attempt?: number;
  /** Tone matching after content-aware fill, bounded to 0..100, default 0. */
  toneMatch?: number;
  /** Edge feather in pixels, bounded to 0..250, default 0. */
  feather?: number;
}

/** What VelmorLayer.removeObject used: "nearestEdge" also after a
 *  content-aware fill that found no clean patches. */
interface RemoveObjectResult {
  method: "contentAware" | "nearestEdge";
  /** Patches the content-aware fill copied; 0 for the nearest edge. */
  patches: number;
  /** The nearest-edge source used, 1..sourceCount; 1 for content-aware. */
  source: number;
  sourceCount: number;
  attempt: number;
}

/** Options of VelmorLayer.redEye: a point, or a box from (x, y) of width ×
 *  height whose centre is the point. Every value is a number, rounded. */
interface RedEyeOptions {
  x: number;
  y: number;
  /** Both or neither; each at least 1. */
  width?: number;
  height?: number;
  /** Bounded to 1..100, default 50. */
  pupilSize?: number;
  /** Bounded to 1..100, default 50. */
  darkenAmount?: number;
}

/** What VelmorLayer.redEye changed: the pupil pixels and their rectangle. */
interface RedEyeResult extends Rect {
  pupilPixels: number;
}

type ColorMatchLimits = "discontiguous" | "contiguous" | "findEdges";
type ColorMatchSampling = "continuous" | "once" | "background";

/** The brush stroke shared by replaceColor and eraseBackground. */
interface ColorMatchStrokeOptions {
  /** 1 to 100000 points in document pixels, each coordinate at most 100000 in
   *  magnitude. */
  points: {x: number; y: number}[];
  /** 1..1024, default 40. */
  size?: number;
  /** 0..100, default 100. */
  hardness?: number;
  /** 0..100, default 30. */
  tolerance?: number;
  /** Default "contiguous". */
  limits?: ColorMatchLimits;
  /** Default "continuous"; "background" needs backgroundColor. */
  sampling?: ColorMatchSampling;
  /** The colour matched with sampling "background"; default white. */
  backgroundColor?: ColorText;
}

/** Options of VelmorLayer.replaceColor. */
interface ReplaceColorOptions extends ColorMatchStrokeOptions {
  color: ColorText;
  /** Default "color". */
  mode?: "hue" | "saturation" | "color" | "luminosity";
  /** Default true. */
  antiAlias?: boolean;
}

/** Options of VelmorLayer.eraseBackground. */
interface EraseBackgroundOptions extends ColorMatchStrokeOptions {
  /** A colour the eraser never removes. */
  protectColor?: ColorText;
}

/** Options of VelmorLayer.magicErase. */
interface MagicEraseOptions {
  /** -100000..100000. */
  x: number;
  y: number;
  /** 0..255, default 32. */
  tolerance?: number;
  /** 0..100, default 100; 0 erases nothing. */
  opacity?: number;
  /** Default true. */
  antiAlias?: boolean;
  /** Default true. */
  contiguous?: boolean;
  /** Judge colours on the visible image; default false. */
  sampleAllLayers?: boolean;
  /** Default white. */
  backgroundColor?: ColorText;
}

/** Options of VelmorLayer.fillPath. */
interface PathFillOptions {
  /** Default "#000000". */
  paint?: Paint;
  /** 0..1, default 1. */
  opacity?: number;
}

/** Options of VelmorLayer.strokePath: the brush settings of a Stroke (its
 *  points come from the path) and two of its own. */
interface PathStrokeOptions extends Omit<Stroke, "points"> {
  /** 0..1, default 1: the pressure of every point. */
  pressure?: number;
  /** Whole milliseconds 0..3600000: the points get timeMs from 0 at the start
   *  to this at the end of each subpath, in proportion to the distance along
   *  it. Without it no point is timed. */
  durationMs?: number;
}

/** One smart filter as `layer.smartFilters` lists it. */
interface SmartFilterInfo {
  readonly index: number;
  /** The built-in filter id, or null for a filter scripts cannot name. */
  readonly filterId: string | null;
  readonly name: string;
  /** The settings a script can change, or null. */
  readonly params: Record<string, number | boolean | string> | null;
  readonly visible: boolean;
  /** 0..100. */
  readonly opacity: number;
  readonly blendMode: string;
  /** False for a filter read from a file that Velmor only preserves. */
  readonly modeled: boolean;
}

interface SmartObjectPlaceOptions {
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  scale?: number;
  /** Default: the file's name without its suffix. */
  name?: string;
  linked?: boolean;
}

/** Where a smart object's source lives and how it is placed. */
interface SmartObjectInfo {
  readonly linked: boolean;
  readonly fileName: string;
  /** Linked: the file found, or the stored path with "/" when it is missing;
   *  embedded: "". */
  readonly path: string;
  readonly relativePath: string;
  /** The linked file is not found (or is no longer a regular file). */
  readonly missing: boolean;
  /** The linked file changed on disk since it was last read. */
  readonly changed: boolean;
  /** Shared by every placement of one source. */
  readonly sourceId: string;
  /** The contents' own size; 0 without a placement record. */
  readonly width: number;
  readonly height: number;
  /** 72 without a placement record. */
  readonly resolution: number;
  /** The placed corners x0, y0 … x3, y3 (top left, top right, bottom right,
   *  bottom left) in document pixels. */
  readonly quad: number[];
}

interface SmartFilterOptions {
  visible?: boolean;
  opacity?: number;
  blendMode?: string;
}

interface VelmorLayer {
  readonly id: string;
  name: string;
  /** Percent, 0..100 (clamped), kept in single precision; reads back as
   *  written (92 answers 92, 33.3 answers 33.3). */
  opacity: number;
  visible: boolean;
  /** A blend-mode id such as "normal", "multiply", "screen", "overlay". */
  blendMode: string;
  locked: boolean;
  colorLabel: string;
  linkGroup: number;
  x: number;
  y: number;
  readonly bounds: Rect;
  readonly isGroup: boolean;
  readonly isText: boolean;
  /** Text layers (isText) read their stored text; other layers read "", null
   *  or []. Every change goes through the Type tool's inline editor, as if
   *  typed (the window's active tool becomes Type), under the run's one undo
   *  step; on other layers it throws "This
   *  layer is not a text layer.", and "Could not edit the text layer." when
   *  the edit fails. Assigning `text` keeps the first character's format. */
  text: string;
  /** Throws "textOrientation must be 'horizontal' or 'vertical'.". */
  textOrientation: "horizontal" | "vertical" | "";
  /** Throws "textDirection must be 'auto', 'ltr' or 'rtl'.". */
  textDirection: "auto" | "ltr" | "rtl" | "";
  /** The family name stored for the layer. */
  readonly textFont: string;
  readonly textRuns: TextRun[];
  /** Paragraph (box) text only; null for point text. */
  readonly textBox: { width: number; height: number } | null;
  /** Only these exact names are accepted ("Left" is refused). */
  textAlign: TextAlignName | "";
  /** Document pixels; 0 where nothing is stored. Assigning changes only the
   *  keys given. */
  textParagraph: { firstLineIndent: number; startIndent: number; endIndent: number;
                   spaceBefore: number; spaceAfter: number } | TextParagraphInput | null;
  /** The flow area in document coordinates; null for none. Assign one closed
   *  contour (at most 30000 pixels across) or null. Faults throw "Invalid
   *  vector option or target: textArea.closedContour" (textArea.layer for a
   *  layer that is not an editable text layer, layer.locked). */
  textArea: PathData | null;
  /** The path the text flows along, in document coordinates; null for none.
   *  A new path with as many segments keeps the part in use. Faults name
   *  textPath.layer, textPath.oneContour, layer.locked. */
  textPath: PathData | null;
  /** The part of the text path in use, in segment parameters (segment index
   *  plus the position within it); null without a path. Faults name
   *  textPathRange.layer, textPathRange.startEnd, textPathRange.outsidePath. */
  textPathRange: { start: number; end: number } | null;
  /** Replaces the whole text by the runs, in order; "setTextRuns: runs must
   *  not be empty." and the run faults. */
  setTextRuns(runs: TextRunInput[]): void;
  /** Lays out and renders the text again from its text data. */
  rerenderText(): void;
  /** Reverses the text path, keeping the same stretch in use; throws
   *  "Invalid vector option or target: flipTextPath.layer" without a path. */
  flipTextPath(): void;
  /** Per run: the family asked for (`font`) and the family and style of the
   *  font that really draws it (a substitute when `font` is not installed).
   *  Throws "This layer is not a text layer." for other layers. */
  resolvedTextFonts(): { text: string; font: string; family: string; style: string }[];
  readonly isSmartObject: boolean;
  readonly children: VelmorLayer[];
  readonly isArtboard: boolean;
  /** Null unless the layer is an artboard. */
  readonly artboard: ArtboardRecord | null;
  /** Makes a top-level group an artboard or changes one (x, y, width, height,
   *  background, color: a colour makes the background "color"); null removes
   *  the record and leaves the canvas. */
  setArtboard(options: Partial<ArtboardRecord> | null): void;

  moveTo(x: number, y: number): void;
  /** Transforms a pixel or text layer as one edit, through the window's Free
   *  Transform (a linked layer mask follows). Give exactly one of `matrix`
   *  ([a, b, c, d, e, f]: x' = a*x + c*y + e, y' = b*x + d*y + f, in document
   *  pixels) or `quad` (four [x, y] points where the corners of the layer's
   *  opaque pixels go: top-left, top-right, bottom-right, bottom-left; a text
   *  layer's whole box). With a selection only the selected pixels move, the
   *  quad's corners are those of the selected part, the layer grows to hold
   *  them and the selection moves with them. The quad must be convex ("Transform
   *  corners must form a convex shape"); text takes parallelograms only
   *  ("Rasterize the layer to distort it"); the current corners change nothing.
   *  Without `interpolation` the canvas's current method is used. */
  transform(options: {
    matrix?: [number, number, number, number, number, number];
    quad?: [[number, number], [number, number], [number, number], [number, number]];
    interpolation?: "automatic" | "nearest" | "bilinear" | "bicubic" | "bicubicSmoother" | "bicubicSharper";
  }): void;
  /** Paints the strokes as one edit. */
  drawStrokes(strokes: Stroke[]): void;
  /** A copy above this layer (named "... copy", then "... copy 2" and on when
   *  taken), or, with another open document as `target`, a copy on top of that
   *  document's stack (kept in place when both documents have the same size,
   *  centred otherwise). Copies get PSD layer ids and smart-object instance
   *  ids of their own; a smart object whose Smart Filter results are missing
   *  or repeated is refused. Linked smart objects get links that reach the
   *  same file from the target's folder ("Linked file %1 was not found" when
   *  a link would reach another file there). */
  duplicate(target?: VelmorDocument): VelmorLayer;
  remove(): void;
  ungroup(): VelmorLayer[];
  /** Replaces the pixels (colour and alpha, no painting over) with the colour:
   *  the whole layer, or only the selected part when a selection exists
   *  (feathered edges are blended). An empty layer first gets pixels over the
   *  selection's bounding box, or over the canvas. fill("transparent") clears.
   *  fill, fillRect and setPixels refuse text, shape and smart object layers
   *  ("Rasterize Text, Smart Object, and Shape layers before editing their
   *  pixels"): their next edit would draw their pixels again. */
  fill(color: ColorText): void;
  /** Replaces the pixels of the rectangle, ignoring the selection. The
   *  rectangle is CUT TO THE LAYER'S BOUNDS: on an empty layer the first
   *  fillRect makes the layer exactly that rectangle, and later fillRects
   *  outside it change nothing. Call fill() first, with no selection, to give the
   *  layer the whole canvas, or use one layer per rectangle. x, y, width and
   *  height must be numbers ("fillRect: x must be a number of document pixels,
   *  not "a"."). */
  fillRect(x: number, y: number, width: number, height: number, color: ColorText): void;
  /** Paints the path's area into an 8-bit pixel layer of at least three
   *  channels (not text, shape, smart object or group; else "layer.pixels"),
   *  painting over what is there, only inside the selection when one exists
   *  (partly selected pixels in proportion), snapped to the palette while the
   *  document edits one. Opacity 0 or an area off the canvas changes nothing
   *  and takes no undo step. Refusals: "Invalid vector option or target: %1.". */
  fillPath(path: PathData, options?: PathFillOptions): void;
  /** One brush stroke per subpath, painted as drawStrokes paints them (its
   *  errors come through unchanged): curves are sampled, closed subpaths end
   *  where they start. At most 1000 subpaths and 100000 points in all
   *  ("strokePath.points"). Refusals of the path or of "pressure" and
   *  "durationMs": "Invalid vector option or target: %1.". */
  strokePath(path: PathData, options?: PathStrokeOptions): void;
  // The retouching tools below work as the canvas's tools do, on this layer,
  // which must be the document's active layer ("%1 needs the document's
  // active layer (set doc.activeLayer first)."), an editable pixel layer.
  // Options are checked before anything changes ("redEye: unknown option
  // radius." and the like); the change joins the run's undo step. The
  // rectangles answered are x, y, width = right - left + 1, height; all 0 when
  // nothing changed.
  /** Fills the canvas selection from its surroundings ("removeObject needs
   *  a selection."; "removeObject: method must be contentAware or
   *  nearestEdge."); a stop or the timeout cancels it ("Remove Object was
   *  cancelled"). */
  removeObject(options?: RemoveObjectOptions): RemoveObjectResult;
  /** Removes red eye near (x, y), or inside the box; "redEye found no red
   *  pixels." when there is no pupil to correct. */
  redEye(options: RedEyeOptions): RedEyeResult;
  /** The Color Replacement brush along the points. */
  replaceColor(options: ReplaceColorOptions): Rect;
  /** The Background Eraser along the points. */
  eraseBackground(options: EraseBackgroundOptions): Rect;
  /** One click of the Magic Eraser. */
  magicErase(options: MagicEraseOptions): Rect;
  /** 8-bit RGB and RGBA layers only: a 16- or 32-bit layer throws
   *  "getPixels supports 8-bit RGB and RGBA layers only; this layer has 16 bits
   *  per channel. …"; read the image as 8-bit RGBA with the document's
   *  getCompositePixels(), or convertBitDepth(8) first. */
  getPixels(): PixelBlock;
  /** Replaces the pixels; `data` holds width * height * 4 bytes. */
  setPixels(block: PixelBlock): void;
  /** Runs a built-in filter ("velmor.filters." + key) or a GEGL filter (an id of
   *  `velmor.gegl.filters()`, which a GEGL companion process runs; a gray layer
   *  throws "GEGL filters run on RGB layers only.") on an RGB pixel layer at 8,
   *  16 or 32 bits (text and shape layers throw "Rasterize Text, Smart Object,
   *  and Shape layers before editing their pixels"; a smart object gets a
   *  smart filter, below), only inside the selection when one exists
   *  (feathered edges blend), in the run's undo step. `params` changes
   *  parameters from their defaults: numbers are clamped to their range,
   *  choices must match exactly, unknown names throw. Most GEGL operations
   *  work in linear light, so their numbers apply to linear values
   *  (gegl.levels "in-high" 0.5 turns grey 128 into 176). Throws "Unknown filter
   *  id: …", "Filter … has no parameter named …; it takes …", "Filter …
   *  rejected those parameters: … cannot be …; it takes …", "applyFilter needs an RGB
   *  pixel layer." and "This filter is not available in 32-bit documents.";
   *  a refused call changes nothing. Render filters (clouds, fibers, flame,
   *  lens_flare) paint black on white. */
  applyFilter(filterId: FilterId | GeglFilterId, params?: Record<string, number | boolean | string>): void;
  /** Runs a G'MIC filter (an id of `velmor.gmic.list()`) on an RGB pixel layer,
   *  or on the layers `inputLayers` chooses, inside the selection when there is
   *  one, in the run's undo step. `values` go by position (an array) or by
   *  parameter name (an object); missing, undefined and null ones keep their
   *  defaults. Colors are "#rrggbb", "#rrggbbaa" (alpha last, unlike
   *  ColorText) or [r, g, b(, a)]; points [x, y]; choices an index or a choice
   *  text (any case); texts may hold line breaks and tabs but no other control
   *  character; a "value" parameter takes only its listed default. The
   *  filter's first image replaces the layer's pixels and each further one
   *  becomes a new layer directly below it; a layer named
   *  "Background" keeps the last image and gets the others above it. Answers
   *  the number of layers the filter added (0 when it only changed pixels or
   *  changed nothing). Throws "Unknown G'MIC filter: …", "applyGmic: too many values (…
   *  given, the filter takes …).", "applyGmic: unknown parameter ….",
   *  "applyGmic: unknown option ….", "applyGmic: unknown inputLayers value ….",
   *  "applyGmic: … is not a valid value for ….", "G'MIC filter … was
   *  cancelled." and "G'MIC filter … failed: …"; a refused or failed call
   *  changes nothing. */
  applyGmic(filterId: string, values?: GmicValue[] | Record<string, GmicValue>,
            options?: { inputLayers?: GmicInputLayers }): number;
  /** Develops an RGB pixel layer at 8, 16 or 32 bits like the Camera Raw
   *  Filter, inside the selection when one exists, in the run's undo step.
   *  Absent settings are 0; exposure is clamped to -5..5 stops, the others to
   *  -100..100. Settings that change nothing return without an undo step.
   *  Throws "applyCameraRawFilter: unknown setting ….", "applyCameraRawFilter:
   *  … must be a number.", "applyCameraRawFilter: pass an object of
   *  settings.", "applyCameraRawFilter needs an RGB pixel layer." and
   *  "Rasterize the Smart Object before applying destructive filters or
   *  adjustments"; a refused call changes nothing. */
  applyCameraRawFilter(settings?: CameraRawSettings): void;
  /** Runs a legacy Photoshop plug-in (an id of `velmor.plugins.list()`) on a
   *  pixel layer. Plug-ins run only in a Windows build: here a supported one
   *  throws "Plug-in … failed: Legacy Photoshop plug-ins run on Windows only."
   *  and changes nothing; an empty layer returns at once. Throws "Unknown
   *  plug-in id: …", "Plug-in … cannot run: …", "applyPlugin needs a pixel
   *  layer." and "applyPlugin: unknown option ….". */
  applyPlugin(pluginId: string, options?: { dialog?: boolean; captureDialog?: string }): void;
  /** The smart filters of a smart object, first applied first (an empty
   *  array without a stack); other layers throw "smartFilters needs a Smart
   *  Object layer.". */
  readonly smartFilters: SmartFilterInfo[] | null;
  /** The whole stack's switch; true without a stack, false for layers that
   *  are not smart objects. Setting it on a layer without filters throws
   *  "This Smart Object has no Smart Filters."; on other layers
   *  "smartFiltersVisible needs a Smart Object layer.". */
  smartFiltersVisible: boolean;
  /** Adds a built-in filter with a smart-filter form as the last smart filter
   *  of a smart object (documents up to 64 megapixels) and answers its
   *  index, or -1. Options: visible, opacity (0..100, rounded), blendMode
   *  ("normal" … "lighter-color"). Throws "… has no editable Smart Filter
   *  mapping. Rasterize the Smart Object to apply it destructively." for
   *  other filters. `applyFilter` on a smart object adds one the same way. */
  addSmartFilter(filterId: FilterId, params?: Record<string, number | boolean | string>,
                 options?: SmartFilterOptions): number;
  /** Changes one entry: its params (names as `smartFilters` lists them;
   *  numbers are clamped to what the entry holds, a choice it cannot hold
   *  throws "Filter … rejected those parameters."), visible, opacity and
   *  blendMode. Throws "setSmartFilter: no Smart Filter at index … (the
   *  stack has …)." for a bad index. */
  setSmartFilter(index: number,
                 changes: SmartFilterOptions & {params?: Record<string, number | boolean | string>}): void;
  /** Removing the last entry removes the stack and its mask. */
  removeSmartFilter(index: number): void;
  moveSmartFilter(from: number, to: number): void;
  /** Does nothing on a layer without smart filters. */
  clearSmartFilters(): void;
  /** The smart object's source and placement; null for other layers. */
  getSmartObject(): SmartObjectInfo | null;
  /** Reloads the linked file and renders every layer that shows it again
   *  (one undo step); answers how many. Throws "This layer is not a linked
   *  smart object" or "Linked file … was not found. Use Relink to File... to
   *  point it at a new location". */
  updateSmartObject(): number;
  /** Renders every layer that shows this embedded source again; throws "This
   *  layer is not an embedded smart object" for a linked one. */
  rerenderSmartObject(): number;
  /** The raster mask, or null without one. */
  getLayerMask(): LayerMask | null;
  /** Replaces the whole mask of a pixel, adjustment or group layer; the new
   *  mask is enabled, density 100 and feather 0 unless given. */
  setLayerMask(mask: LayerMaskInput): void;
  /** False when there was no mask. */
  removeLayerMask(): boolean;
  /** The vector mask, or null without one. */
  getVectorMask(): VectorMask | null;
  /** Changes what is given; a layer without a vector mask gets an enabled,
   *  linked, uninverted one with an empty path, density 100 and feather 0
   *  first. Shape layers throw "Put shape layers in a group and apply the
   *  vector mask to that group."; other refusals "Invalid vector option or
   *  target: KEY.". Giving what is there takes no undo step. */
  setVectorMask(options: Partial<VectorMask>): void;
  /** Does nothing without a vector mask. */
  removeVectorMask(): void;
  /** Maps the mask's path ("...: layer.vectorMask." without one). */
  transformVectorMask(matrix: Matrix): void;
  /** Bakes the vector mask into the layer mask over the canvas, multiplied by
   *  the layer mask there was; a disabled vector mask is only removed. */
  rasterizeVectorMask(): void;

  /** A shape or fill layer (made by addShape or addFillLayer, or opened). */
  readonly isShape: boolean;
  /** Null for a layer that is not a shape layer. */
  getShape(): ShapeDescription | null;
  /** Changes what is given on top of the shape. `geometry` replaces the whole
   *  outline, or with `group` only that shape group's subpaths (a new line
   *  keeps its arrowheads in proportion to its weight); `path` replaces the
   *  outline (live shapes whose subpaths changed become plain paths); not
   *  both. density 0..100, feather 0..1000. Giving what is there changes
   *  nothing and takes no undo step. */
  updateShape(changes: { geometry?: ShapeGeometry; group?: number; path?: PathData; fill?: Paint;
                         stroke?: StrokeForm; pathDisabled?: boolean; pathInverted?: boolean;
                         feather?: number; density?: number }): void;
  /** Transforms the shape, or every shape and vector mask in a group, by the
   *  matrix; `strokeScale` (0.0001..10000, default 1) multiplies stroke
   *  widths. Rectangles, ellipses and lines stay live under moves and
   *  positive scales; a rotation, shear or flip makes them plain paths. */
  transformShape(matrix: Matrix, options?: { strokeScale?: number }): void;

  /** Turns a text layer into a shape layer of its glyph outlines, in one
   *  undo step; the answer is the same layer (same id), now isShape, with one
   *  part per text colour when there are several. Warped text is converted
   *  flat. Throws "convertToShape needs a text layer.", "Layer pixels are
   *  locked." and "convertToShape: the text has no outlines". */
  convertToShape(): VelmorLayer;
  /** Puts the text's glyph outlines into the document's work path (made
   *  when there is none, replaced in place otherwise) and answers it. Throws
   *  "createWorkPath needs a text layer." and "createWorkPath: the text has
   *  no outlines". */
  createWorkPath(): VelmorPath;
  /** Removes anchors from a shape layer's path, or else from the layer's
   *  vector mask. tolerance (path pixels, default 1) is brought into
   *  0.1..100, cornerAngle (degrees, default 60) into 1..179. Throws
   *  "simplifyPath needs a shape layer or a layer with a vector mask." and
   *  "simplifyPath: unknown option …". */
  simplifyPath(options?: { tolerance?: number; cornerAngle?: number; snapCurvesToLines?: boolean }):
    { anchorsBefore: number; anchorsAfter: number };
  /** Traces a pixel layer (within the selection, when there is one) into a
   *  new pass-through group "Traced <name>" of shape layers, one per colour
   *  region named "#RRGGBB", directly above the layer, which is hidden; the
   *  group becomes the active layer (one undo step). Null, with nothing
   *  changed, when the trace finds nothing. With a selection the colours come
   *  from the whole layer unless `paletteFromLayer` is false. Throws
   *  "traceToShapes needs a pixel layer.", "traceToShapes: unknown option …". */
  traceToShapes(options?: { mode?: "color" | "grayscale" | "blackAndWhite"; colors?: number; threshold?: number;
                            paths?: number; corners?: number; noise?: number; smoothing?: number;
                            mergeColors?: number; maxAnchors?: number; method?: "abutting" | "overlapping";
                            ignoreWhite?: boolean; paletteFromLayer?: boolean; snapCurvesToLines?: boolean }):
    VelmorLayer | null;
  /** Draws `text` in every installed face (or those of `families`) and
   *  ranks them against the layer's visible pixels, cut to `rect`.
   *  Nothing changes. Throws "Invalid findMatchingFonts option: %1.",
   *  "The document is no longer open.", "The layer has nothing visible to read text from.",
   *  "There is nothing in that area to read text from.", "Type the text the
   *  selection shows.", "The selection holds no text to compare: select one
   *  line of text." and "The script was interrupted.". */
  findMatchingFonts(text: string, options?: FontMatchOptions): FontMatchResult;
  /** Reads the text of the layer's visible pixels (cut to `rect`); on request
   *  adds a group of editable text layers above it (one undo step). Throws "Invalid recognizeText option: %1.",
   *  "The document is no longer open.", "The script was interrupted.", "There is no
   *  text recognition engine named "%1".", "No text recognition engine is available
   *  on this system.", "Text recognition is not available: %1.", "The text
   *  recognition engine has no language "%1".", "The layer has
   *  nothing visible to read text from.", "There is nothing in
   *  that area to read text from.", "Text recognition failed: %1" and "The document
   *  changed while its text was being recognized."; after an error nothing was added. */
  recognizeText(options?: RecognizeTextOptions): RecognizeTextResult;
  /** Cuts the background into the layer mask: the subject model's matte of
   *  the composite (or, with sampleAllLayers false, of this layer alone)
   *  times the mask already there, hidden outside the matte; one undo step.
   *  For pixel, adjustment and group layers. Throws "Invalid removeBackground
   *  option: %1.", "Automatic selection is not available in this build (%1).",
   *  "Select Subject is not included in this build of Velmor; check
   *  doc.selection.subjectSelectionAvailable.", "removeBackground needs a pixel,
   *  adjustment, or group layer.", "Layer pixels are locked.", "removeBackground
   *  found no subject.", "Automatic selection failed: %1" and the out-of-memory
   *  text; nothing changes then. */
  removeBackground(options?: { sampleAllLayers?: boolean }): void;
}

/** Selection changes take no undo step of their own (apart from the
 *  automatic selections and selectColorRange, which take the run's step): a
 *  script that only changes the selection leaves nothing to undo. When the script also edits
 *  the document, undoing its step brings back the selection as it was at the
 *  script's first edit. */
interface VelmorSelection {
  readonly exists: boolean;
  /** Undefined without a selection. */
  readonly bounds: Rect | undefined;
  /** A segmentation engine can run here; false in this build. */
  readonly automaticSelectionAvailable: boolean;
  /** Select Subject's matting model can run here; false in this build. */
  readonly subjectSelectionAvailable: boolean;
  readonly objectSelectionModel: "standard" | "highQuality";
  /** The subject model's matte of the composite (or of the active layer with
   *  sampleAllLayers false) as the selection: feathered, made hard without
   *  antialias, then combined by `operation` with the selection there is
   *  (without one it replaces); the run takes its undo step. Options are
   *  checked first ("Invalid selectSubject option: %1."); then throws
   *  "Automatic selection is not available in this build (%1).", "Select
   *  Subject is not included in this build of Velmor; check
   *  doc.selection.subjectSelectionAvailable.", "Exit Quick Mask before using
   *  automatic selection.", "sampleAllLayers false needs an active layer.",
   *  "Automatic selection failed: %1", the out-of-memory text and "The script
   *  was interrupted."; the selection is unchanged then. */
  selectSubject(options?: AutomaticSelectionOptions): void;
  /** As selectSubject with the matte's complement, and "Invalid selectBackground option: %1.". */
  selectBackground(options?: AutomaticSelectionOptions): void;
  /** The object in the box (cut to the canvas) or at the point as the
   *  selection, as selectSubject makes it. Exactly one of `rect` and `point`;
   *  `operation` without "intersect". Throws "Invalid objectSelect option: %1."
   *  and the refusals of selectSubject but the Select Subject one. */
  objectSelect(options: ObjectSelectOptions): void;
  selectAll(): void;
  deselect(): void;
  selectRect(x: number, y: number, width: number, height: number): void;
  /** Anti-aliased as the Elliptical Marquee draws it; `{antiAlias: false}` gives the hard-edged form. */
  selectEllipse(x: number, y: number, width: number, height: number, options?: { antiAlias?: boolean }): void;
  smooth(radius: number): void;
  feather(radius: number): void;
  /** Coverage, 1 byte per pixel; null when nothing is selected there. */
  getMask(rect?: Rect): PixelBlock | null;
  setMask(mask: PixelBlock, options?: { operation?: "replace" | "add" | "subtract" | "intersect" }): void;
  /** The path's area becomes the selection, combined by `operation` with the
   *  current one (without a selection every operation replaces), feathered by
   *  `feather` pixels and hard-edged (coverage 128 and above selected) when
   *  `antialias` is false. Takes the script's undo step. Refusals throw
   *  "Invalid vector option or target: NAME." and change nothing: "object",
   *  "subpaths.length" (an empty path), the option's key, "selection.target"
   *  (Quick Mask mode is on), "document.id". */
  fromPath(path: PathData, options?: SelectionFromPathOptions): void;
  /** The selection's outlines as a path: outer outlines unite, holes
   *  subtract, each subpath its own group, so the result can be passed back
   *  to fromPath, addPath or setWorkPath. Changes nothing and takes no undo
   *  step; "Invalid vector option or target: selection.empty." without a
   *  selection. */
  toPath(options?: SelectionToPathOptions): PathData;
  /** Selects pixels by colour, as Select > Color Range does, and combines
   *  them with the selection; part of the script's undo step. Throws
   *  "Invalid selectColorRange option: %1." for a bad option, "Exit Quick
   *  Mask before using selectColorRange." in quick mask mode, and
   *  "sampleAllLayers false needs an active layer." without one. */
  selectColorRange(options?: SelectColorRangeOptions): void;
}

interface SelectColorRangeOptions {
  /** Default "sampled", which needs at least one of `colors`. */
  range?: "sampled" | "reds" | "yellows" | "greens" | "cyans" | "blues" | "magentas" | "highlights" | "midtones" |
    "shadows";
  /** Colour texts ("#rrggbb", names); with subtractColors at most 32 in all. */
  colors?: string[];
  subtractColors?: string[];
  /** Whole number 0..200, default 40. */
  fuzziness?: number;
  /** Default false. */
  invert?: boolean;
  /** Default "replace"; exact words only. Without a selection "subtract" selects nothing. */
  operation?: "replace" | "add" | "subtract" | "intersect";
  /** The composite (default true) or the active layer. */
  sampleAllLayers?: boolean;
}

interface SelectionFromPathOptions {
  /** Default "replace"; exact words only. */
  operation?: "replace" | "add" | "subtract" | "intersect";
  /** Feather radius in pixels, 0..1000, default 0. */
  feather?: number;
  /** Default true. */
  antialias?: boolean;
}

interface SelectionToPathOptions {
  /** Allowed deviation from the outline in pixels, 0.5..10, default 2. */
  tolerance?: number;
}

type ScriptFormField =
  | { key: string; type: "number"; label?: string; value?: number; min?: number; max?: number; step?: number; decimals?: number }
  | { key: string; type: "slider"; label?: string; value?: number; min?: number; max?: number }
  | { key: string; type: "checkbox"; label?: string; value?: boolean }
  | { key: string; type: "choice"; label?: string; value?: number | string; choices: string[] }
  | { key: string; type: "text"; label?: string; value?: string }
  | { key: string; type: "color"; label?: string; value?: string }
  | { key: string; type: "folder"; label?: string; value?: string }
  | { key: string; type: "file"; label?: string; value?: string; filter?: string };

type PanelName = "layers" | "channels" | "paths" | "history" | "properties" | "info" | "palette" | "color" | "assets";

/** The editor's interface. The view members act on the active document: with
 *  none, the getters read 0 (viewCenter null) and the setters throw
 *  "No document is open to zoom." (rotation: "... to rotate the view of."). */
/** Drawing into a script window's surface; colours are names or #rgb, #rrggbb, #aarrggbb.
 *  Drawing shows after a frame callback, a resize, present() or a repaint by the system. */
interface ScriptCanvasGraphics {
  clear(color: string): void;
  fillRect(x: number, y: number, width: number, height: number, color: string): void;
  strokeRect(x: number, y: number, width: number, height: number, color: string, lineWidth?: number): void;
  line(x1: number, y1: number, x2: number, y2: number, color: string, lineWidth?: number): void;
  circle(centerX: number, centerY: number, radius: number, color: string, filled?: boolean, lineWidth?: number): void;
  /** (x, y) starts the baseline; sizePt defaults to 14. */
  text(x: number, y: number, value: string, color: string, sizePt?: number): void;
  /** A layer's own RGBA pixels, or {width, height, data} with width × height × 4 RGBA bytes. */
  drawImage(source: VelmorLayer | { width: number; height: number; data: ArrayBuffer }, x: number, y: number): void;
}

/** A window opened by velmor.ui.createCanvas; the run lasts while one is open. */
interface ScriptCanvasWindow {
  readonly width: number;
  readonly height: number;
  readonly x: number;
  readonly y: number;
  readonly screen: string;
  readonly resizable: boolean;
  readonly graphics: ScriptCanvasGraphics;
  /** Every 16 ms plus the callback's time; dt in milliseconds (16 for the first frame).
   *  Return true to show what was drawn. A non-function stops the frames. */
  onFrame: ((dt: number) => boolean | void) | null | undefined;
  /** Key names as "A", "Left", "Space", "Esc"; auto-repeats are not reported. */
  onKeyDown: ((key: string) => void) | null | undefined;
  onKeyUp: ((key: string) => void) | null | undefined;
  /** Surface pixels; buttons 1 left, 2 right, 4 middle (the button that changed, or those held for moves). */
  onMouseDown: ((x: number, y: number, buttons: number) => void) | null | undefined;
  onMouseMove: ((x: number, y: number, buttons: number) => void) | null | undefined;
  onMouseUp: ((x: number, y: number, buttons: number) => void) | null | undefined;
  /** Wheel turns collected over 16 ms; one notch is 1. */
  onWheel: ((x: number, y: number, dx: number, dy: number) => void) | null | undefined;
  /** Resizable windows; the drawing stays in the top-left corner. */
  onResize: ((width: number, height: number) => boolean | void) | null | undefined;
  onMove: ((x: number, y: number) => boolean | void) | null | undefined;
  close(): void;
  /** Kept within the screen; non-finite values are ignored. */
  moveTo(x: number, y: number): void;
  present(): void;
  /** Case-insensitive. */
  isKeyDown(key: string): boolean;
}

interface VelmorUi {
  /** A drawing window of its own (64..4096 pixels a side, 640 × 480 and "Script Window" by default);
   *  rememberPosition keeps its place per script and title. Not available to the background connector. */
  createCanvas(options?: { width?: number; height?: number; title?: string; resizable?: boolean;
    rememberPosition?: boolean; x?: number; y?: number }): ScriptCanvasWindow;
  /** Pausing needs visible automation; otherwise it throws. */
  paused: boolean;
  /** Needs a visible workspace: every change becomes its own undo step and is shown. */
  slowMode: boolean;
  /** Percent, 100 = one document pixel per screen pixel; kept within 0.01..12800. */
  zoom: number;
  /** Degrees in (-180, 180]. */
  rotation: number;
  /** The document point at the centre of the view. */
  viewCenter: { x: number; y: number } | null;
  /** Stops of a 32-bit document's preview, -20..20; 0 otherwise. */
  previewExposure: number;
  proofColors: boolean;
  gamutWarning: boolean;
  pixelGrid: boolean;
  paintedPixelOutline: boolean;
  /** Assigning checks every id first and changes nothing on an unknown one;
   *  absent keys keep their setting; showGearButton is ignored. */
  toolPalette: {
    hiddenTools: string[];
    layout: "oneColumn" | "twoColumns";
    wheelScroll: boolean;
    ungroupTools: boolean;
    showGearButton: boolean;
    hiddenLayerButtons: string[];
  };
  /** A modal form; null when cancelled. Unattended runs (agents) get the
   *  initial values at once without a dialog. */
  showDialog(form: { title?: string; description?: string; fields: ScriptFormField[] }): Record<string, unknown> | null;
  /** As showDialog, but fields named by the run's key=value arguments start from them. */
  showOptions(form: { title?: string; description?: string; fields: ScriptFormField[] }): Record<string, unknown> | null;
  /** Checked, not played when there is no audio output. Defaults 880 Hz, 120 ms, 0.5, "sine"; finite numbers
   *  are clamped to 20..20000 Hz, 1..4000 ms and 0..1, NaN and infinities are refused. */
  playTone(frequency?: number, durationMs?: number, volume?: number, wave?: "sine" | "square"): void;
  /** A .wav file of at most 10 MB, relative to the script's folder. */
  playSound(path: string): void;
  /** 320..8192 by 240..8192 (finite numbers are clamped, others refused); a maximized window is restored first. */
  setWindowSize(width: number, height: number): void;
  /** The right-hand panel column, 120..2000 and at most the window width less 260. */
  setSidePanelWidth(width: number): void;
  /** Stays in the status bar until replaced. */
  setStatusMessage(message: string): void;
  expandPanel(name: PanelName): void;
  collapsePanel(name: PanelName): void;
  closePanel(name: PanelName): void;
  panelState(name: PanelName): { open: boolean; front: boolean; expanded: boolean };
  fitOnScreen(): void;
  /** Zooms to the percent and centres the document point. */
  zoomTo(x: number, y: number, percent: number): void;
  /** Fits the rectangle (within the document) to the view less the margin (10 view pixels by default). */
  zoomToRect(rect: Rect, margin?: number): void;
  /** Refreshes the canvas, then lets the interface run for 0..1000 whole milliseconds. */
  present(delayMs?: number): void;
  /** A picture of the whole window, the format from the path's suffix. */
  captureWindow(path: string): boolean;
}

/** Paths are used as given; a relative path is relative to the program's
 *  current folder, not to the script. */
interface VelmorIo {
  /** An image file as a pixel block; {grayscale: true} gives 1 byte per pixel. */
  readImage(path: string, options?: { grayscale?: boolean }): PixelBlock;
  /** Writes a gray or RGBA block in the format of the path's suffix. */
  writeImage(path: string, block: PixelBlock): void;
  /** A text file of at most 256 MB, read as UTF-8; "\r\n" comes back as "\n". */
  readTextFile(path: string): string;
  /** Writes UTF-8 (no byte order mark), replacing the file only once all is
   *  written; the folder must exist. */
  writeTextFile(path: string, text: string): void;
  /** File names (no folders, no hidden files), sorted ignoring case; `pattern`
   *  is one wildcard such as "*.txt", matched ignoring case. */
  listFiles(dir: string, pattern?: string): string[];
  /** True for files and links to files, false for folders. */
  fileExists(path: string): boolean;
  /** A text equal for two paths of one file (links resolved). */
  pathKey(path: string): string;
  /** Bytes, or -1 for folders and missing files. */
  fileSize(path: string): number;
  /** Creates the folder with its parents; true when it exists afterwards. */
  makeDir(path: string): boolean;
  /** Removes a file, never a folder. */
  deleteFile(path: string): boolean;
}

type GmicValue = number | boolean | string | number[] | null | undefined;
type GmicInputLayers = "active" | "activeAndBelow" | "activeAndAbove" | "all" | "visible" | "hidden";

interface GmicParameter {
  name: string;
  type: "bool" | "button" | "choice" | "color" | "point" | "float" | "int" | "text" | "value";
  /** bool, button: boolean; choice, float, int: number; color, point:
   *  numbers; text, value: string. */
  default: boolean | number | number[] | string;
  /** float and int only. */
  minimum?: number;
  maximum?: number;
  /** choice only, in index order. */
  choices?: string[];
}

interface GmicFilter {
  id: string;
  name: string;
  /** Folder names joined with " / ". */
  folder: string;
  /** The input layers the filter takes by default. */
  inputLayers: GmicInputLayers;
  parameters: GmicParameter[];
}

/** Camera raw develop settings; each defaults to 0. */
interface CameraRawSettings {
  temperature?: number;
  tint?: number;
  /** Stops. */
  exposure?: number;
  contrast?: number;
  highlights?: number;
  shadows?: number;
  saturation?: number;
  vibrance?: number;
}

/** A legacy Photoshop plug-in file the scan found. */
interface LegacyPlugin {
  /** "legacy.photoshop." + the file's base name. */
  id: string;
  name: string;
  category: string;
  /** Absolute, with "/" separators. */
  path: string;
  /** false in this build, with the reason. */
  supported: boolean;
  reason: string;
  /** "x86", "x64", "arm64", "pe-unknown", "mach-o", "elf" or "unknown". */
  architecture: string;
}

interface VelmorPlugins {
  /** The user's plug-in folders; setting them stores them and rescans. */
  folders: string[];
  /** The program's own plug-in folder; "" in this build. */
  readonly folder: string;
  /** What the last scan found, in scan order. */
  list(): LegacyPlugin[];
  /** Scans the folders again, then lists. */
  rescan(): LegacyPlugin[];
}

interface VelmorGmic {
  /** The G'MIC interpreter is there and offers filters. */
  readonly available: boolean;
  /** "2.9.4". */
  readonly version: string;
  /** The offered filters in library order; [] when none are available. */
  list(): GmicFilter[];
}

interface OcrLanguage {
  /** Passed as a language, such as "en". */
  tag: string;
  name: string;
}

interface OcrEngine {
  /** "tesseract" on Linux. */
  id: string;
  name: string;
  available: boolean;
  /** Why it cannot run; "" when it can. */
  unavailableReason: string;
  defaultLanguage: string;
  languages: OcrLanguage[];
}

interface VelmorOcr {
  /** Some registered engine can run here. */
  readonly available: boolean;
  /** Every registered engine, in order; [] when none is registered. */
  engines(): OcrEngine[];
}

interface GeglParameter {
  /** The key to use in `applyFilter`'s parameters. */
  name: string;
  label: string;
  type: "integer" | "number" | "boolean" | "choice";
  /** One of `choices` for a choice. */
  default: number | boolean | string;
  minimum?: number;
  maximum?: number;
  /** The values of a choice, in order. */
  choices?: string[];
}

/** A GEGL filter: "gegl." + the operation name without "gegl:", such as "gegl.gaussian-blur". */
type GeglFilterId = `gegl.${string}`;

interface GeglFilter {
  id: GeglFilterId;
  name: string;
  /** The operation's first GEGL category in lower case, such as "blur"; may be "". */
  category: string;
  description: string;
  parameters: GeglParameter[];
}

/** A script of the library; `relativePath` names it in `install`, `setHotkey` and `getHotkey`. */
interface VelmorScriptEntry {
  name: string;
  fileName: string;
  relativePath: string;
  /** The file that runs: the user's copy of a modified bundled script. */
  path: string;
  bundled: boolean;
  /** A bundled script the user folder overrides. */
  modified: boolean;
  description: string;
  author: string;
  /** The shortcut bound now, "" when none. */
  hotkey: string;
  /** The "@hotkey" of the script's header. */
  defaultHotkey: string;
  commandId: string;
}

interface VelmorScripts {
  /** "VELMOR_USER_SCRIPTS_DIR", else the application data folder's "scripts"; a hidden connector run uses a
   *  folder under its own temporary settings. */
  readonly userFolder: string;
  /** "" when the program has none. */
  readonly bundledFolder: string;
  /** Bundled scripts, then the user's, folders depth first; both rescan the folders first. */
  list(): VelmorScriptEntry[];
  rescan(): VelmorScriptEntry[];
  /** Writes the source (UTF-8) to a ".js" path inside the user folder, replacing a file there; throws
   *  "velmor.scripts: the script path must be a .js file path inside the user scripts folder
   *  (\"Mine/export.js\"), not \"…\"." for an absolute path, "..", a drive letter or another suffix. */
  install(relativePath: string, source: string, options?: { hotkey?: string }): VelmorScriptEntry | null;
  /** One key combination in Qt's portable spelling ("Ctrl+Alt+D"); "" restores the header's key. Sequences,
   *  Space, Tab, Return, arrows, unshifted digits and Ctrl+Escape throw "velmor.scripts: \"…\" is not a
   *  shortcut Velmor can bind (…)". Answers the shortcut now bound. */
  setHotkey(relativePath: string, shortcut: string): string;
  getHotkey(relativePath: string): string;
}

/** A recovery copy; `savedAt` is whole milliseconds since the epoch. */
interface VelmorRecoveryEntry {
  /** listOrphaned only: the folder the copy is in. */
  directory?: string;
  file: string;
  title: string;
  originalPath: string;
  savedAt: number;
}

interface VelmorRecovery {
  enabled: boolean;
  /** 5, 10, 15, 30 or 60; anything else throws "intervalMinutes must be 5, 10, 15, 30, or 60". */
  intervalMinutes: number;
  /** This run's folder below "VELMOR_RECOVERY_DIR" (a hidden connector run: below its temporary settings). */
  readonly directory: string;
  /** Starts writing every modified document; answers the files it will write ([] when nothing is modified or a
   *  write is running). The files appear when the write ends. */
  writeNow(): string[];
  listFiles(): VelmorRecoveryEntry[];
  /** The copies runs that ended without cleaning up left. */
  listOrphaned(): VelmorRecoveryEntry[];
  /** Opens every orphaned copy as a modified document "<title> (Recovered)". */
  recoverAll(): VelmorDocument[];
  /** Deletes the orphaned copies; answers how many there were. */
  discardOrphaned(): number;
}

interface VelmorGegl {
  /** The GEGL operations offered as filters, in GEGL's order; every id runs with
   *  `layer.applyFilter(id, params)`. The first call lists GEGL's operations (or
   *  reads their cache); [] when GEGL is not there. */
  filters(): GeglFilter[];
}

/** A brush: a stroke's settings without its points. */
type BrushSpec = Omit<Stroke, "points">;

/** A built-in ("builtin") or saved ("user") brush preset. */
interface BrushPreset {
  id: string;
  name: string;
  source: "builtin" | "user";
  /** Saved presets: the grouping label they were saved with. */
  folder?: string;
  includeColors?: boolean;
  /** Resolvable as it is; it names the preset as "presetId". */
  settings: BrushSpec;
}

interface BrushTipInfo {
  id: string;
  name: string;
  /** "session": a tip pinned by getCurrent, valid in this process only. */
  source: "builtin" | "session" | "library";
  folder?: string;
  width?: number;
  height?: number;
  spacing?: number;
  angle?: number;
  roundness?: number;
  dynamics?: object;
}

interface ResolvedBrush {
  /** Every setting the brush paints with. */
  settings: BrushSpec;
  capabilities: { dynamics: boolean; airbrush: boolean; mixer: boolean; timingRequired: boolean };
}

interface BrushPresetOptions {
  includeColors?: boolean;
  name?: string;
  folder?: string;
}

/** Four image corners in order around a flat surface, bare or as {corners}. */
type PerspectiveCorners = PointLike[] | { corners: PointLike[] };
/** A corners form, or an index (from 0) into the document's planes. */
type PerspectivePlaneChoice = number | PerspectiveCorners;
type PointLike = [number, number] | { x: number; y: number };

interface PerspectivePlaneRecord {
  corners: [number, number][];
  /** Cell size in plane units; 0 lets the engine choose. */
  grid: number;
}

/** Where a pasted image sits on the plane: its centre in plane units, its
 *  scale (plane units per image pixel, 1 when not a number) and rotation in
 *  degrees; x, y and rotation must be finite numbers, scale above 0. */
interface PerspectivePlacementOptions {
  x: number;
  y: number;
  scale?: number;
  rotation: number;
}

interface PerspectiveBrushOptions {
  plane: PerspectivePlaneChoice;
  /** Document pixels, in order; points past the plane's horizon are skipped. */
  points: PointLike[];
  /** 1..5000, default 60. */
  size?: number;
  /** 0..100, rounded, default 50. */
  hardness?: number;
  /** 1..100, rounded, default 100. */
  opacity?: number;
  /** "layer" edits the layer itself; otherwise a new "Perspective" layer. */
  target?: "layer" | "newLayer";
}

/** Perspective Planes without the workspace. Edits work on the active
 *  document ("velmor.perspective edits the active document (call
 *  doc.activate() first).") and an editable 8-bit or 16-bit RGB pixel layer;
 *  each is part of the run's undo step, and a refusal changes nothing. A
 *  document's planes are kept with it while it is open (the Perspective
 *  Planes workspace shares them): they are neither saved nor undone. */
interface VelmorPerspective {
  /** "" for a usable plane, else "tooSmall", "crossing" or "concave";
   *  "checkPlane: pass four [x, y] corners." for anything else. */
  checkPlane(corners: PerspectiveCorners): "" | "tooSmall" | "crossing" | "concave";
  getPlanes(document: VelmorDocument): PerspectivePlaneRecord[];
  /** Replaces every plane; a bad element changes nothing ("setPlanes: plane
   *  %1 needs four [x, y] corners.", counted from 0). */
  setPlanes(document: VelmorDocument, planes: (PerspectivePlaneRecord | PerspectiveCorners)[]): void;
  /** The source layer (of the same document) mapped onto the plane: "fill"
   *  stretches it over the whole plane, "fit" stands it upright inside it.
   *  Without target "layer" the result goes on a new layer. Answers the
   *  layer that received it, null when nothing changed. */
  paste(layer: VelmorLayer, options: { plane: PerspectivePlaneChoice; source: VelmorLayer;
                                      placement?: "fill" | "fit" | PerspectivePlacementOptions;
                                      target?: "layer" | "newLayer" }): VelmorLayer | null;
  /** The layer's own pixels lifted and laid onto the plane, in the layer
   *  itself unless target is "newLayer"; the layer must be 8-bit RGBA
   *  ("perspective.placeLayer needs an 8-bit layer with transparency."). */
  placeLayer(layer: VelmorLayer, options: { plane: PerspectivePlaneChoice;
                                           placement?: "fill" | "fit" | PerspectivePlacementOptions;
                                           target?: "layer" | "newLayer" }): VelmorLayer | null;
  /** Clones from `from` on sourcePlane (default: the plane) along the points;
   *  sample "currentAndBelow" or "all" reads other layers too. */
  clone(layer: VelmorLayer, options: PerspectiveBrushOptions & { from: PointLike;
                                                                 sourcePlane?: PerspectivePlaneChoice;
                                                                 sample?: "current" | "currentAndBelow" | "all" }):
      VelmorLayer | null;
  /** Paints an opaque colour ("#rrggbb", a colour name or [r, g, b], default
   *  black) along the points. */
  paint(layer: VelmorLayer, options: PerspectiveBrushOptions & { color?: ColorText | [number, number, number] }):
      VelmorLayer | null;
}

interface Velmor {
  readonly app: VelmorApp;
  readonly ui: VelmorUi;
  readonly io: VelmorIo;
  readonly recovery: VelmorRecovery;
  readonly plugins: VelmorPlugins;
  readonly gegl: VelmorGegl;
  readonly gmic: VelmorGmic;
  readonly ocr: VelmorOcr;
  readonly perspective: VelmorPerspective;
  readonly scripts: VelmorScripts;
  readonly apiVersion: number;
  readonly version: string;
  /** The call's "args", all texts. */
  readonly args: { [key: string]: string };
  /** The call's "result": any JSON value. */
  setResult(value: unknown): void;
  isMainScript(): boolean;
  /** The saved-brush library, shared with the editor's brush tools. Every
   *  failure throws "Invalid brush argument: <key or reason>". */
  readonly brushes: {
    listTips(): BrushTipInfo[];
    getTip(tipId: string): BrushTipInfo;
    /** The six built-in presets, then the saved ones. */
    listPresets(): BrushPreset[];
    getPreset(presetId: string): BrushPreset;
    /** The active document's working brush, its tip pinned; throws "active document" without one. */
    getCurrent(): BrushSpec;
    resolve(brush?: BrushSpec): ResolvedBrush;
    /** Makes the brush the editor's working brush. */
    activate(brush?: BrushSpec): ResolvedBrush;
    /** A PNG swatch of one stroke, 320 × 160 on #e8ded0 unless told (32..1024 a side). */
    renderPreview(
      path: string,
      brush?: BrushSpec,
      options?: { width?: number; height?: number; backgroundColor?: ColorText },
    ): { path: string; width: number; height: number };
    /** A new library tip from an image file, a document region
     *  ({documentId, rect?, useSelection?}) or coverage bytes
     *  ({width, height, data: ArrayBuffer or Uint8Array}, 255 covers). */
    createTip(
      name: string,
      source:
        | string
        | {
            documentId: string;
            rect?: { x?: number; y?: number; width?: number; height?: number };
            useSelection?: boolean;
          }
        | { width: number; height: number; data: ArrayBuffer | Uint8Array },
      options?: { spacing?: number; folder?: string },
    ): BrushTipInfo;
    importAbr(path: string, options?: {}): { ids: string[]; warnings: { message: string }[] };
    /** A new preset file; without includeColors the colours are not kept. */
    savePreset(name: string, brush: BrushSpec, options?: BrushPresetOptions): BrushPreset;
    updatePreset(presetId: string, brush: BrushSpec, options?: BrushPresetOptions): BrushPreset;
    duplicatePreset(presetId: string, name: string, options?: BrushPresetOptions): BrushPreset;
    /** Built-in presets are read-only. */
    removePreset(presetId: string): true;
  };
}

declare const app: VelmorApp;
declare const velmor: Velmor;
declare const console: {
  log(...values: unknown[]): void;
  info(...values: unknown[]): void;
  warn(...values: unknown[]): void;
  error(...values: unknown[]): void;
};
/** The script's reply waits for pending timers. */
declare function setTimeout(callback: () => void, milliseconds: number): number;
declare function setInterval(callback: () => void, milliseconds: number): number;
declare function clearTimeout(id: number): void;
declare function clearInterval(id: number): void;
declare function requestAnimationFrame(callback: () => void): number;
/** Runs another script file once, relative to the running script. */
declare function include(path: string): void;

// ---- Filter ids: written by the test suite from the filter registry (ControlKitTables); edit the code, not this block.
/** A built-in filter; references/filters.md gives each one's parameters, ranges and defaults. */
type FilterId =
  | "velmor.filters.invert"
  | "velmor.filters.brightness_contrast"
  | "velmor.filters.grayscale"
  | "velmor.filters.desaturate"
  | "velmor.filters.auto_tone"
  | "velmor.filters.auto_contrast"
  | "velmor.filters.auto_color"
  | "velmor.filters.soft_glow"
  | "velmor.filters.punchy_color"
  | "velmor.filters.noir"
  | "velmor.filters.cinematic_matte"
  | "velmor.filters.vintage_fade"
  | "velmor.filters.sepia"
  | "velmor.filters.threshold"
  | "velmor.filters.posterize"
  | "velmor.filters.box_blur"
  | "velmor.filters.sharpen"
  | "velmor.filters.unsharp_mask"
  | "velmor.filters.gaussian_blur"
  | "velmor.filters.motion_blur"
  | "velmor.filters.radial_blur"
  | "velmor.filters.edge_detect"
  | "velmor.filters.emboss"
  | "velmor.filters.glowing_edges"
  | "velmor.filters.twirl"
  | "velmor.filters.wave"
  | "velmor.filters.pinch_bloat"
  | "velmor.filters.clouds"
  | "velmor.filters.pixelate"
  | "velmor.filters.color_halftone"
  | "velmor.filters.film_grain"
  | "velmor.filters.add_noise"
  | "velmor.filters.vignette"
  | "velmor.filters.high_pass"
  | "velmor.filters.median"
  | "velmor.filters.dust_and_scratches"
  | "velmor.filters.surface_blur"
  | "velmor.filters.lens_blur"
  | "velmor.filters.iris_blur"
  | "velmor.filters.tilt_shift_blur"
  | "velmor.filters.plastic_wrap"
  | "velmor.filters.blur"
  | "velmor.filters.blur_more"
  | "velmor.filters.average"
  | "velmor.filters.sharpen_more"
  | "velmor.filters.sharpen_edges"
  | "velmor.filters.diffuse"
  | "velmor.filters.extrude"
  | "velmor.filters.find_edges"
  | "velmor.filters.solarize"
  | "velmor.filters.tiles"
  | "velmor.filters.trace_contour"
  | "velmor.filters.wind"
  | "velmor.filters.difference_clouds"
  | "velmor.filters.fibers"
  | "velmor.filters.flame"
  | "velmor.filters.lens_flare";
// ---- End of the filter ids.
