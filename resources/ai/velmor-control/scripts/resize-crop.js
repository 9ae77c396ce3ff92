// Changing a document's size: resample the image, grow the canvas with a
// filled border, crop back to a rectangle and trim empty borders. Each
// change is part of the script's one undo step.
var doc = app.newDocument(300, 200, {name: 'Sizes'});
doc.getLayer(doc.layers[0].id).fill('#ffffff');
var art = doc.addLayer('Art');
art.fillRect(50, 40, 200, 120, '#7c3aed');
art.fillRect(120, 70, 60, 60, '#fbbf24');

doc.resizeImage(150, 100, {method: 'bicubic'});       // the whole image, every layer
doc.resizeCanvas(190, 140, {anchor: 'center', fill: '#e2e8f0'});  // a border around it
var afterCanvas = {width: doc.width, height: doc.height};
doc.crop(10, 10, 170, 120);
var trimmed = doc.trim({basedOn: 'topLeft'});          // cut the border of the top-left colour
velmor.setResult({documentId: doc.id, afterCanvas: afterCanvas, trimmed: trimmed,
                  size: {width: doc.width, height: doc.height}});
