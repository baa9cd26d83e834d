// Start-up, run last: build what the other files provide, show the first view,
// then greet the plugin, or enter preview mode outside the application.
// The other files may define buildPages, buildPerform, buildArtwork, showTab
// and wakeFrames (starts the animation loop); each is called when it exists.
'use strict';

// Calls a global function when one of that name exists.
function callIf(name, ...args) {
  const fn = globalThis[name];
  return typeof fn === 'function' ? fn(...args) : undefined;
}

function boot() {
  startFrame();
  callIf('buildPages');
  callIf('buildPerform');
  callIf('buildArtwork');
  fit();
  if (!inPlugin) enterPreview();
  callIf('showTab');
  drawStamp();
  refreshAll();
  callIf('wakeFrames');
  if (inPlugin) SAMFUI(0, -1, 0);
}

boot();
