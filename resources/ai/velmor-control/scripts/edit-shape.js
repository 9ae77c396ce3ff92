// Changing an existing shape: its geometry, fill and stroke are edited as
// a live shape, so it stays sharp and editable. transformShape moves and
// scales it; a copy is slanted, which turns it into a plain path.
var doc = app.newDocument(200, 120, {name: 'Shapes'});
doc.addFillLayer('Paper', '#ffffff');
var box = doc.addShape('Box', {type: 'rectangle', x: 20, y: 30, width: 50, height: 50}, {fill: '#10b981'});

// Move by (10, 5), then scale to 120 % x 80 % about the box's top-left corner:
// x' = a*x + c*y + e, y' = b*x + d*y + f.
box.transformShape([1, 0, 0, 1, 10, 5]);
var at = /** @type {RectangleGeometry} */ (box.getShape().liveShapes[0].geometry);
box.transformShape([1.2, 0, 0, 0.8, at.x * (1 - 1.2), at.y * (1 - 0.8)]);

// Round the corners, recolour and outline it; what is not named stays.
var now = /** @type {RectangleGeometry} */ (box.getShape().liveShapes[0].geometry);
box.updateShape({geometry: {type: 'roundedRectangle', x: now.x, y: now.y, width: now.width, height: now.height,
                            radii: [12, 12, 0, 0]},
                 fill: '#3b82f6', stroke: {enabled: true, width: 2, paint: '#1e3a8a'}});

// A copy beside it, slanted to the right: the shear makes it a plain path.
var copy = box.duplicate();
copy.name = 'Box copy';
copy.transformShape([1, 0, -0.25, 1, 90 + 0.25 * now.y, 0]);
velmor.setResult({documentId: doc.id, box: box.getShape().liveShapes[0].geometry,
                  copyLive: copy.getShape().liveShapes.length, copyBounds: copy.bounds});
