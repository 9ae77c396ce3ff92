try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
try { undefined['roundness'] = undefined; } catch (e) {}
var v0 = new Proxy(Object(undefined), {get: function () { throw new Error('get'); }});
try { v0['__proto__'] = v0; } catch (e) {}
try { v0['0'] = v0; } catch (e) {}
var v1 = {};
for (var i = 0; i < 91; ++i) v1['k' + i] = i;
var v2 = {};
for (var i = 0; i < 91; ++i) v2['k' + i] = i;
var v3 = {};
for (var i = 0; i < 91; ++i) v3['k' + i] = i;
var v4 = {};
for (var i = 0; i < 91; ++i) v4['k' + i] = i;
var v5 = {};
for (var i = 0; i < 91; ++i) v5['k' + i] = i;
var v6 = (1.0822137583269678e-295);
var v7 = {};
for (var i = 0; i < 91; ++i) v7['k' + i] = i;
var v8 = 2147483647;
var v9 = [v7, v8];
var v10 = {};
Object.defineProperty(v10, '0', {get: function () { return v10; }, enumerable: true});
var v11 = {};
for (var i = 0; i < 91; ++i) v11['k' + i] = i;
v11;
