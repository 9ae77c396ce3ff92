// One picture written in several formats with their options. Files go into
// the folder passed as args.folder (execute_script's "args"); without one the
// picture is only encoded in memory. references/formats.md lists every
// suffix and option.
var doc = app.newDocument(160, 120, {name: 'Exports'});
doc.addFillLayer('Sky', {type: 'gradient', gradient: {type: 'linear', angle: 90,
    colorStops: [{position: 0, color: '#0c4a6e'}, {position: 1, color: '#38bdf8'}]}});
doc.addShape('Sun', {type: 'ellipse', x: 100, y: 16, width: 40, height: 40}, {fill: '#fde047'});
doc.addShape('Hill', {type: 'ellipse', x: -40, y: 80, width: 240, height: 120}, {fill: '#15803d'});

var written = {};
var folder = velmor.args.folder;
if (folder) {
  written.jpg = doc.exportAs(folder + '/picture.jpg', {quality: 85, progressive: true, metadata: 'copyright'});
  written.png = doc.exportAs(folder + '/picture.png', {pngColors: 'palette', colors: 32, dither: 'diffusion'});
  written.webp = doc.exportAs(folder + '/picture.webp', {lossless: true});
  written.tif = doc.exportAs(folder + '/picture.tif', {colorMode: 'cmyk'});
  written.avif = doc.exportAs(folder + '/picture.avif', {quality: 70, speed: 8});
  written.ico = doc.exportAs(folder + '/picture.ico', {sizes: [16, 32, 48]});
  written.pdf = doc.exportAs(folder + '/picture.pdf', {imageQuality: 'high'});
  written.psd = doc.saveAs(folder + '/picture.psd');   // layered: the shapes stay editable
}
// In memory, for a quick look at sizes.
var web = doc.encodeForWeb('webp', {quality: 60});
velmor.setResult({documentId: doc.id, written: written, webpBytes: web.bytes.byteLength});
