// The page around cnfconv: the files chosen or dropped go to the program's
// in-memory folder, the screen's rows come from its console (page.cpp) and
// the keys typed on the page go to it; at the end the exit status, and
// NEW.CNF to save.  All that the run does is the program's own C++.
(function() {
'use strict';

const byId = (id) => document.getElementById(id);
const filesInput = byId('files');
const chosen = byId('chosen');
const checkTitle = byId('check-title');
const check = byId('check');
const screen = byId('screen');
const statusLine = byId('status');
const download = byId('download');
const showLeftover = byId('show-leftover');
const leftover = byId('leftover');
const again = byId('again');

const ROWS = 25;
const page = {
  wake: null
};
Module.cnfconvPage = page;
let rows = [];
let building = null;
let running = null;  // the promise of the run while it goes on
let urls = [];
let audio = null;

function blankScreen() {
  screen.textContent = '';
  rows = [];
  for (let i = 0; i < ROWS; i++) {
    const row = document.createElement('span');
    row.className = 'row';
    rows.push(row);
    screen.append(row, '\n');
  }
}

// The console's rows (page.cpp): stretches of one colour attribute each.
page.rowBegin = (row) => {
  building = {row, spans: []};
};
page.rowRun = (attribute, text, cursor) => {
  const span = document.createElement('span');
  span.className = `f${attribute & 15} b${(attribute >> 4) & 7}` +
      (attribute & 128 ? ' blink' : '') + (cursor ? ' cursor' : '');
  span.textContent = text;
  building.spans.push(span);
};
page.rowEnd = () => {
  rows[building.row].replaceChildren(...building.spans);
  building = null;
};
page.bell = () => {
  screen.classList.add('bell');
  setTimeout(() => screen.classList.remove('bell'), 120);
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    tone.frequency.value = 800;
    tone.connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
  } catch (e) {
    // No sound here: the flash is the bell.
  }
};
// The run waits here for its next key; a key event wakes it.
page.nextKey = () => new Promise((resolve) => {
  page.wake = resolve;
});
function wake() {
  const resolve = page.wake;
  page.wake = null;
  if (resolve) resolve();
}

// Calls an export with strings as its first arguments, in memory of the
// module for the call.  The exports are called directly, not through
// ccall: a call made while the run waits for a key would otherwise be
// taken for the run's own and end up with its result.
function withStrings(strings, call) {
  const pointers = strings.map((text) => {
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text, at, size);
    return at;
  });
  try {
    return call(...pointers);
  } finally {
    pointers.forEach((at) => Module._free(at));
  }
}

function setStatus(text) {
  statusLine.textContent = text;
}

function reset() {
  urls.forEach((url) => URL.revokeObjectURL(url));
  urls = [];
  for (const element of [download, showLeftover, leftover, again, checkTitle]) {
    element.hidden = true;
  }
  download.removeAttribute('href');
  leftover.removeAttribute('href');
  chosen.textContent = '';
  check.textContent = '';
  blankScreen();
  Module._web_clear_files();
}

async function choose(list) {
  const files = Array.from(list || []);
  if (files.length === 0) return;
  if (running) {
    setStatus(
        'cnfconv is still running: press Q at its menu, or start again, to choose other files.');
    return;
  }
  performance.mark('cnfconv-files');
  reset();
  const names = [];
  try {
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const at = Module._malloc(Math.max(bytes.length, 1));
      Module.HEAPU8.set(bytes, at);
      withStrings([file.name], (name) => Module._web_add_file(name, at, bytes.length));
      Module._free(at);
      names.push(`${file.name} (${bytes.length} ${bytes.length === 1 ? 'byte' : 'bytes'})`);
    }
  } catch (error) {
    reset();
    setStatus(
        `A chosen file could not be read (${error}): choose the files themselves, not a folder.`);
    return;
  }
  chosen.textContent = `Chosen: ${names.join(', ')}`;
  check.textContent = Module.UTF8ToString(Module._web_check());
  checkTitle.hidden = false;
  run();
}

async function run() {
  again.hidden = false;
  setStatus(
      'cnfconv is running: type its keys here (1, 2 or Q at the menu; Ctrl+Break or Ctrl+C interrupts it).');
  screen.focus();
  performance.mark('cnfconv-run');
  let code;
  try {
    running = Module.ccall('web_run', 'number', [], [], {async: true});
    code = await running;
  } catch (error) {
    running = null;
    setStatus(`The page failed: ${error}`);
    return;
  }
  running = null;
  performance.mark('cnfconv-end');
  finish(code);
}

function finish(code) {
  const size = Module._web_new_size();
  setStatus(`exit status ${code}; ` + (size < 0 ? 'NEW.CNF not created' : `NEW.CNF ${size} bytes`));
  if (size >= 0) {
    const at = Module._web_new_data();
    const bytes = Module.HEAPU8.slice(at, at + size);
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    urls.push(url);
    if (code === 0) {
      download.href = url;
      download.textContent = `Save NEW.CNF (${size} bytes)`;
      download.hidden = false;
    } else {
      leftover.href = url;
      leftover.textContent =
          `NEW.CNF as the failed run left it: ${size} bytes, not a usable record`;
      showLeftover.textContent = `Show what the failed run leaves in NEW.CNF (${size} bytes)`;
      showLeftover.hidden = false;
    }
  }
  again.hidden = false;
}

async function startAgain() {
  if (running) {
    // The run ends as by the break key.
    Module._web_break();
    wake();
    await running;
  }
  reset();
  filesInput.value = '';
  setStatus('Choose the files of the folder.');
  filesInput.focus();
}

document.addEventListener('keydown', (event) => {
  if (!running || event.isComposing) return;
  // The page's own controls keep their keys.
  const target = event.target;
  if (target !== screen && target !== document.body && target !== document.documentElement) return;
  const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0) |
      (String(window.getSelection()) !== '' ? 32 : 0);
  if (withStrings([event.key, event.code], (key, code) => Module._web_key(key, code, flags))) {
    event.preventDefault();
    performance.mark('cnfconv-key');
    wake();
  }
});

filesInput.addEventListener('change', () => choose(filesInput.files));
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  choose(event.dataTransfer.files);
});
showLeftover.addEventListener('click', () => {
  showLeftover.hidden = true;
  leftover.hidden = false;
});
again.addEventListener('click', startAgain);
screen.addEventListener('click', () => screen.focus());

Module.onAbort = (what) => setStatus(`This browser cannot run the program: ${what}`);
Module.onRuntimeInitialized = () => {
  blankScreen();
  filesInput.disabled = false;
  setStatus('Choose the files of the folder.');
  performance.mark('cnfconv-ready');
  document.documentElement.dataset.ready = 'true';
};
})();
