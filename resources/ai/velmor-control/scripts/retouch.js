// Retouching the active layer with the canvas's own tools: an object removed
// from the selection, red eye inside a box, colour replacement along a stroke,
// the background eraser and the magic eraser. Each call answers what it changed; the whole run is one undo step.
var doc = app.newDocument(160, 100, {name: 'Retouch'});
var photo = doc.addLayer('Photo');
photo.fill('#d9d4cc');
photo.fillRect(0, 0, 60, 100, '#2f5fb3');
photo.fillRect(96, 36, 12, 12, '#d01c1c');   // a red pupil to correct
photo.fillRect(70, 70, 20, 20, '#2aa04a');
photo.fillRect(124, 70, 8, 8, '#202020');    // a dark square to remove
doc.activeLayer = photo;                     // the tools work on the active layer only

// Remove the square: content-aware fill of the selection from its surroundings,
// {method, patches, source, sourceCount, attempt}.
doc.selection.selectRect(121, 67, 14, 14);
var removed = photo.removeObject({method: 'contentAware'});
doc.selection.deselect();

// Red eye inside a box around the pupil: {pupilPixels, x, y, width, height}.
var eye = photo.redEye({x: 90, y: 30, width: 24, height: 24, pupilSize: 50, darkenAmount: 60});

// Turn the green square orange, keeping its shading (mode "color").
var recoloured = photo.replaceColor({
  points: [{x: 72, y: 80}, {x: 88, y: 80}], color: '#f97316', size: 24, tolerance: 25
});

// Erase the light background along a line, sparing the blue.
var erased = photo.eraseBackground({
  points: [{x: 50, y: 10}, {x: 150, y: 10}], size: 16, tolerance: 20,
  sampling: 'background', backgroundColor: '#d9d4cc'
});

// Click the magic eraser into the blue area: everything contiguous and alike goes.
var cleared = photo.magicErase({x: 10, y: 50, tolerance: 32, antiAlias: true});

velmor.setResult({removed: removed, eye: eye, recoloured: recoloured, erased: erased, cleared: cleared});
