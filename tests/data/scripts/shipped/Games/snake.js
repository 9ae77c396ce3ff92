// @name Snake
// @description Eat the apples.
// @author Velmor
// @hotkey Ctrl+Shift+K
// @window
console.log("shipped snake");
