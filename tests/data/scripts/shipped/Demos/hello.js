// @name Hello
console.log("shipped hello");
