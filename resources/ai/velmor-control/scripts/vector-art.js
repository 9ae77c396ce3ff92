// Geometric art from shape layers: each shape stays editable (read it back
// with getShape, change it with updateShape, move or scale it with
// transformShape).
var doc = app.newDocument(240, 240, {name: 'Geometry'});
doc.addFillLayer('Ground', {type: 'gradient', gradient: {type: 'linear', angle: 90,
    colorStops: [{position: 0, color: '#1e293b'}, {position: 1, color: '#0f172a'}]}});

var disc = doc.addShape('Disc', {type: 'ellipse', x: 40, y: 40, width: 160, height: 160},
                        {fill: '#facc15', stroke: {width: 4, alignment: 'outside', paint: '#f59e0b'}});
doc.addShape('Bar', {type: 'rectangle', x: 70, y: 110, width: 100, height: 20, radius: 10}, {fill: '#0f172a'});
var eye = doc.addShape('Eye', {type: 'ellipse', x: 95, y: 60, width: 50, height: 50}, {fill: '#ef4444'});
eye.opacity = 90;
doc.addShape('Star', {type: 'polygon', cx: 200, cy: 200, radius: 24, sides: 5, starInset: 50},
             {fill: '#38bdf8'});
doc.addShape('Arrow', {type: 'line', x1: 20, y1: 220, x2: 150, y2: 220, weight: 3, arrowEnd: true},
             {fill: '#e2e8f0'});
// A dashed outline around everything: no fill, a dashed centred stroke.
doc.addShape('Frame', {type: 'rectangle', x: 8, y: 8, width: 224, height: 224},
             {fill: 'none', stroke: {width: 2, alignment: 'center', dashes: [4, 2], paint: '#94a3b8'}});

velmor.setResult({documentId: doc.id, layers: doc.layers.length,
                  disc: disc.getShape().liveShapes[0].geometry});
