// A layered document saved as PSD and opened again: groups, blend modes,
// opacity, masks, text and shape layers come back as they were. Needs
// args.folder (execute_script's "args"), a folder to write into; without
// one the round trip is skipped.
var doc = app.newDocument(200, 150, {name: 'Round trip'});
doc.getLayer(doc.layers[0].id).fill('#fff7ed');
var group = doc.addGroup('Badge');
var disc = doc.addShape('Disc', {type: 'ellipse', x: 50, y: 25, width: 100, height: 100}, {fill: '#ea580c'});
// Point text stands on the top of its line, centred on x: the 58 pixel high
// line is centred on the disc (its centre is 100, 75).
var label = doc.addTextLayer('42', {x: 100, y: 46, font: 'Liberation Sans', size: 48, bold: true, color: '#ffffff',
                                    align: 'center'});
doc.moveLayers([disc, label], {parentId: group.id});
var shade = doc.addLayer('Shade');
shade.fillRect(0, 100, 200, 50, '#1e293b');
shade.blendMode = 'multiply';
shade.opacity = 40;
doc.selection.selectRect(0, 100, 100, 50);
shade.setLayerMask({fromSelection: true});
doc.selection.deselect();

var reopened = null;
var folder = velmor.args.folder;
if (folder) {
  var path = folder + '/round-trip.psd';
  doc.saveAs(path);
  var copy = app.open(path);
  var describe = function (layers) {
    return layers.map(function (layer) {
      var entry = {name: layer.name, blendMode: layer.blendMode, opacity: layer.opacity};
      if (layer.isGroup) entry.children = describe(layer.children);
      if (layer.isText) entry.text = layer.text;
      if (layer.isShape) entry.shape = layer.getShape().liveShapes.length;
      if (layer.getLayerMask()) entry.mask = true;
      return entry;
    });
  };
  reopened = {documentId: copy.id, layers: describe(copy.layers)};
}
velmor.setResult({documentId: doc.id, reopened: reopened});
