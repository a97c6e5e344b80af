// The page around cnfconv: the files chosen or dropped go to the program's
// in-memory folder, the screen's rows come from its console (page.cpp) and
// the keys typed on the page go to it; at the end the exit status, and
// NEW.CNF to save.  A tree of folders goes to cnfupgrade's upgrade of each
// folder, in memory (for a .zip) or in the folder itself.  All that the
// runs and upgrades do is the program's own C++; JSZip writes the .zip.
(function() {
'use strict';

const byId = (id) => document.getElementById(id);
const filesInput = byId('files');
const chosen = byId('chosen');
const unused = byId('unused');
const summaryLine = byId('summary');
const checkBlock = byId('check-block');
const check = byId('check');
const whatChanges = byId('what-changes');
const changesSummary = byId('changes-summary');
const changes = byId('changes');
const changesRanges = byId('changes-ranges');
const current = byId('current');
const runAnyway = byId('run-anyway');
const screen = byId('screen');
const keys = byId('keys');
const outcome = byId('outcome');
const statusLine = byId('status');
const advice = byId('advice');
const nextSteps = byId('next-steps');
const saveName = byId('save-name');
const download = byId('download');
const showLeftover = byId('show-leftover');
const leftover = byId('leftover');
const again = byId('again');
const treeInput = byId('tree');
const pickInPlace = byId('pick-in-place');
const progressLine = byId('tree-progress-line');
const progressLabel = byId('tree-progress-label');
const progress = byId('tree-progress');
const treeStatus = byId('tree-status');
const folders = byId('folders');
const foldersCaption = byId('folders-caption');
const zipLink = byId('zip');
const inPlace = byId('in-place');
const treeReport = byId('tree-report');

// As the page's styles: a window this narrow is a phone's.
const NARROW = window.matchMedia('(max-width: 600px)');
const ROWS = 25;
const SCREEN_FONT_PX = 15;
const page = {
  wake: null
};
Module.cnfconvPage = page;
let rows = [];
let building = null;
let running = null;  // the promise of the run while it goes on
let urls = [];
let treeUrls = [];
let audio = null;
let chosenFrom = '';  // where the chosen files came from, for the saved file's name
let treeBusy = false;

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

// The screen keeps its 80 columns on a narrow window: its text is made
// smaller until they fit the width there is.
let fittedTo = -1;
function fitScreen() {
  if (screen.parentElement.clientWidth === fittedTo) return;
  fittedTo = screen.parentElement.clientWidth;
  screen.style.fontSize = `${SCREEN_FONT_PX}px`;
  const room = screen.parentElement.clientWidth;
  const needed = screen.offsetWidth;
  if (needed > room && room > 0) {
    screen.style.fontSize = `${Math.floor(SCREEN_FONT_PX * room / needed * 100) / 100}px`;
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

// Calls an export with bytes in memory of the module for the call.
function withBytes(bytes, call) {
  const at = Module._malloc(Math.max(bytes.length, 1));
  Module.HEAPU8.set(bytes, at);
  try {
    return call(at, bytes.length);
  } finally {
    Module._free(at);
  }
}

const text = (pointer) => Module.UTF8ToString(pointer);
const lines = (pointer) => text(pointer).split(/\r?\n/).filter((line) => line !== '');
const counted = (n, one, more) => `${n} ${n === 1 ? one : more}`;

function setStatus(words) {
  statusLine.textContent = words;
}

// A file's time of last change as a name may hold it: 2024-03-01 10.22.
function stamp(milliseconds) {
  const t = new Date(milliseconds);
  const two = (n) => String(n).padStart(2, '0');
  return `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ` +
      `${two(t.getHours())}.${two(t.getMinutes())}`;
}

// A name for a file to save: none of the characters that a file name
// cannot hold on some system.
const fileName = (name) => name.replace(/[\\/:*?"<>|\x00-\x1f\x7f]/g, '_');

// The saved record's name tells where it came from.
function savedName() {
  const from = fileName(saveName.value.trim());
  return from ? `${from} - NEW.CNF` : 'NEW.CNF';
}
function nameSaves() {
  download.download = savedName();
  leftover.download = savedName();
  download.textContent = `Save NEW.CNF (${download.dataset.size} bytes) as “${savedName()}”`;
}

function reset() {
  urls.forEach((url) => URL.revokeObjectURL(url));
  urls = [];
  for (const element
           of [download, showLeftover, leftover, again, checkBlock, whatChanges, current, keys,
               nextSteps]) {
    element.hidden = true;
  }
  download.removeAttribute('href');
  leftover.removeAttribute('href');
  chosen.textContent = '';
  unused.textContent = '';
  summaryLine.textContent = '';
  summaryLine.className = '';
  check.textContent = '';
  changesSummary.textContent = '';
  changes.textContent = '';
  advice.textContent = '';
  blankScreen();
  Module._web_clear_files();
}

// A run still waiting for its keys ends as by the break key.
async function endRun() {
  if (running) {
    Module._web_break();
    wake();
    await running.catch(() => {});
  }
}

async function choose(list) {
  const files = Array.from(list || []);
  if (files.length === 0 || treeBusy) return;
  performance.mark('cnfconv-files');
  await endRun();
  reset();
  const names = [];
  let oldFile = null;
  try {
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      withBytes(
          bytes,
          (at, size) => withStrings([file.name], (name) => Module._web_add_file(name, at, size)));
      names.push(`${file.name} (${counted(bytes.length, 'byte', 'bytes')})`);
      if (file.name.toUpperCase() === 'BRAXEL.CNF') oldFile = file;
    }
  } catch (error) {
    reset();
    setStatus(
        `A chosen file could not be read (${error}): choose the files themselves, not a folder.`);
    return;
  }
  chosenFrom = oldFile ? `BRAXEL.CNF of ${stamp(oldFile.lastModified)}` : '';
  chosen.textContent = `Chosen: ${names.join(', ')}`;
  check.textContent = text(Module._web_check());
  checkBlock.hidden = false;
  summaryLine.textContent = text(Module._web_summary());
  summaryLine.className = Module._web_fine() ? 'fine' : 'trouble';
  // What the new record keeps and drops, where the files convert.
  changesSummary.textContent = text(Module._web_changes_summary());
  changes.textContent = text(Module._web_changes());
  whatChanges.hidden = changesSummary.textContent === '';
  changesRanges.open = !NARROW.matches;
  for (const line of lines(Module._web_unused())) {
    const item = document.createElement('li');
    item.textContent = line;
    unused.append(item);
  }
  if (Module._web_current()) {
    // Nothing to convert: no run, unless asked for on purpose.
    current.hidden = false;
    again.hidden = false;
    setStatus('Nothing to convert: this BRAXEL.CNF is already a release 3.1a record.');
    return;
  }
  run(false);
}

// The menu's keys as the touch keys name them: "1, 2 or Q".
function menuKeys() {
  const names = [...keys.querySelectorAll('button[data-key]')].map((button) => button.dataset.key);
  return `${names.slice(0, -1).join(', ')} or ${names[names.length - 1]}`;
}

async function run(onPurpose) {
  again.hidden = false;
  keys.hidden = false;
  setStatus(`cnfconv is running: type its keys here (${
      menuKeys()} at the menu; Ctrl+Break or Ctrl+C interrupts it).`);
  // What the files are stays in view above the screen, which takes the keys.
  (summaryLine.textContent ? summaryLine : screen).scrollIntoView({block: 'start'});
  screen.focus({preventScroll: true});
  performance.mark('cnfconv-run');
  let code;
  try {
    running = Module.ccall('web_run', 'number', [], [], {async: true});
    code = await running;
  } catch (error) {
    running = null;
    keys.hidden = true;
    setStatus(`The page failed: ${error}`);
    return;
  }
  running = null;
  performance.mark('cnfconv-end');
  finish(code, onPurpose);
}

function finish(code, onPurpose) {
  keys.hidden = true;
  const size = Module._web_new_size();
  setStatus(`exit status ${code}; ` + (size < 0 ? 'NEW.CNF not created' : `NEW.CNF ${size} bytes`));
  advice.textContent = text(Module._web_advice(code));
  saveName.value = chosenFrom;
  nameSaves();
  if (size >= 0) {
    const at = Module._web_new_data();
    const bytes = Module.HEAPU8.slice(at, at + size);
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    urls.push(url);
    if (code === 0 && !onPurpose) {
      download.href = url;
      download.dataset.size = size;
      nameSaves();
      download.hidden = false;
      nextSteps.hidden = false;
    } else if (code === 0) {
      advice.textContent = 'The record was already release 3.1a: what this run made of it is ' +
          'no usable record. Keep the old BRAXEL.CNF as it is.';
      leftover.href = url;
      leftover.textContent = `NEW.CNF made from a record that was already release 3.1a: ${
          size} bytes, not a usable record`;
      showLeftover.textContent =
          `Show the NEW.CNF made from the record that was already release 3.1a (${size} bytes)`;
      showLeftover.hidden = false;
    } else {
      leftover.href = url;
      leftover.textContent =
          `NEW.CNF as the failed run left it: ${size} bytes, not a usable record`;
      showLeftover.textContent = `Show what the failed run leaves in NEW.CNF (${size} bytes)`;
      showLeftover.hidden = false;
    }
  }
  again.hidden = false;
  // The end in view, and the next thing to do under the keyboard.
  outcome.scrollIntoView({block: 'nearest'});
  (download.hidden ? again : download).focus({preventScroll: true});
}

async function startAgain() {
  await endRun();
  reset();
  filesInput.value = '';
  setStatus('Choose the files of the folder.');
  filesInput.focus();
}

// Keys typed anywhere on the page go to the run, but for those that work
// the control that has the focus: every key of a text field, and Tab,
// Enter and Space on a button, a link or the file choosers.
function controlKeeps(event) {
  const target = event.target;
  if (target === screen || target === document.body || target === document.documentElement) {
    return false;
  }
  if (target.isContentEditable || target.matches('input[type="text"], textarea, select')) {
    return true;
  }
  return ['Tab', 'Enter', ' ', 'Spacebar'].includes(event.key);
}

function sendKey(key, code, flags) {
  if (withStrings([key, code], (k, c) => Module._web_key(k, c, flags))) {
    performance.mark('cnfconv-key');
    wake();
    return true;
  }
  return false;
}

document.addEventListener('keydown', (event) => {
  if (!running || event.isComposing || controlKeeps(event)) return;
  const flags = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.metaKey ? 8 : 0) | (event.getModifierState('AltGraph') ? 16 : 0) |
      (String(window.getSelection()) !== '' ? 32 : 0);
  if (sendKey(event.key, event.code, flags)) {
    event.preventDefault();
  }
});

// The keys on the page, for a touch screen: each sends what its key on the
// keyboard sends.
keys.addEventListener('click', (event) => {
  const button = event.target.closest('button');
  if (!button || !running) return;
  sendKey(button.dataset.key, button.dataset.code, button.dataset.shift ? 1 : 0);
});

// The tree of folders.

const ACTIONS = ['upgraded', 'already', 'skipped', 'failed'];
const REPORT_NAME = 'cnfupgrade report.txt';

// A tree as the page reads it: its name, its files by their paths, its
// folders by theirs (empty ones too, where the browser tells them), and
// for the folder itself, where the browser gives it, its handle and those
// of the folders in it.
function newTree(name) {
  return {name, files: [], folders: new Set(), handles: null};
}

function treeFromList(list) {
  const files = Array.from(list || []);
  const top = files.length ? files[0].webkitRelativePath.split('/')[0] : '';
  const tree = newTree(top);
  for (const file of files) {
    tree.files.push({path: file.webkitRelativePath, file});
  }
  return tree;
}

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

async function treeFromEntries(entries) {
  const tree = newTree(entries.length === 1 ? entries[0].name : 'dropped folders');
  const walk = async (entry, path) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
      tree.files.push({path, file});
      return;
    }
    tree.folders.add(path);
    const reader = entry.createReader();
    for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader)) {
      for (const inner of batch) await walk(inner, `${path}/${inner.name}`);
    }
  };
  for (const entry of entries) await walk(entry, entry.name);
  return tree;
}

async function treeFromHandle(root) {
  const tree = newTree(root.name);
  tree.handles = new Map();
  tree.root = root;
  const walk = async (folder, path) => {
    tree.folders.add(path);
    tree.handles.set(path, folder);
    // (Emscripten's optimiser keeps neither a for await loop nor a
    // pattern in a for loop's head.)
    const names = folder.entries();
    for (let next = await names.next(); !next.done; next = await names.next()) {
      const [name, handle] = next.value;
      if (handle.kind === 'file') {
        tree.files.push({path: `${path}/${name}`, file: await handle.getFile()});
      } else {
        await walk(handle, `${path}/${name}`);
      }
    }
  };
  await walk(root, root.name);
  return tree;
}

const folderOf = (path) => path.slice(0, Math.max(path.lastIndexOf('/'), 0));
const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
const frame = () => new Promise((resolve) => setTimeout(resolve, 0));

function showProgress(label, done, total) {
  progressLine.hidden = false;
  progressLabel.textContent = `${label}: ${done} of ${counted(total, 'folder', 'folders')}`;
  progress.max = Math.max(total, 1);
  progress.value = done;
}

function resetTree() {
  treeUrls.forEach((url) => URL.revokeObjectURL(url));
  treeUrls = [];
  for (const element of [zipLink, inPlace, treeReport, folders, progressLine]) {
    element.hidden = true;
  }
  folders.tBodies[0].textContent = '';
  treeStatus.textContent = '';
}

// Gives the tree's files that the upgrades read or change to the program.
async function loadTree(tree) {
  Module._web_tree_clear();
  for (const item of tree.files) {
    const path = item.path;
    const file = item.file;
    if (!withStrings([baseName(path)], (name) => Module._web_tree_wanted(name))) continue;
    const bytes = new Uint8Array(await file.arrayBuffer());
    withBytes(
        bytes,
        (at, size) =>
            withStrings([path], (p) => Module._web_tree_add(p, at, size, file.lastModified)));
  }
  const count = Module._web_tree_count();
  const paths = [];
  for (let i = 0; i < count; i++) paths.push(text(Module._web_tree_path(i)));
  return paths;
}

function addRow(path, action, words) {
  const row = folders.tBodies[0].insertRow();
  row.className = ACTIONS[action] || 'failed';
  row.dataset.action = ACTIONS[action] || 'failed';
  row.insertCell().textContent = path;
  row.insertCell().textContent = words;
}

// One .zip of the whole tree: the files of each BRAXEL folder that its
// upgrade reads or changes as it left them, everything else as it was,
// and the report beside the tree.
async function zipTree(tree, paths) {
  const zip = new JSZip();
  const fromMemory = new Set(paths.filter((path, i) => Module._web_tree_whole(i)));
  for (const folder of tree.folders) zip.folder(folder);
  for (const item of tree.files) {
    const path = item.path;
    const file = item.file;
    const wanted = withStrings([baseName(path)], (name) => Module._web_tree_wanted(name));
    if (wanted && fromMemory.has(folderOf(path))) continue;
    zip.file(path, file, {date: new Date(file.lastModified), binary: true});
  }
  paths.forEach((path, i) => {
    if (!fromMemory.has(path)) return;
    for (let j = 0, n = Module._web_tree_files(i); j < n; j++) {
      const at = Module._web_tree_file_data(i, j);
      const bytes = Module.HEAPU8.slice(at, at + Module._web_tree_file_size(i, j));
      const modified = Module._web_tree_file_modified(i, j);
      zip.file(
          `${path}/${text(Module._web_tree_file_name(i, j))}`, bytes,
          {date: new Date(modified || Date.now()), binary: true});
    }
  });
  zip.file(REPORT_NAME, text(Module._web_tree_report()), {date: new Date()});
  return zip.generateAsync({type: 'blob', compression: 'DEFLATE', platform: 'DOS'}, (meta) => {
    progressLabel.textContent = `Writing the .zip: ${Math.floor(meta.percent)} %`;
    progress.max = 100;
    progress.value = meta.percent;
  });
}

function offerReport(prefix) {
  const url =
      URL.createObjectURL(new Blob([text(Module._web_tree_report())], {type: 'text/plain'}));
  treeUrls.push(url);
  treeReport.href = url;
  treeReport.download = fileName(`${prefix}${REPORT_NAME}`);
  treeReport.textContent = `Save the report (${treeReport.download})`;
  treeReport.hidden = false;
}

// The whole tree upgraded in memory, for the .zip; with the folder's own
// handle, the offer to upgrade the folder itself.
async function upgradeTree(reading) {
  if (treeBusy) return;
  treeBusy = true;
  treeInput.disabled = true;
  await endRun();
  resetTree();
  treeStatus.textContent = 'Reading the folder…';
  try {
    const tree = await reading;
    const paths = await loadTree(tree);
    if (paths.length === 0) {
      treeStatus.textContent = `No folder in ${tree.name} holds a BRAXEL.CNF: choose the folder ` +
          'that holds the BRAXEL folders.';
      return;
    }
    folders.hidden = false;
    foldersCaption.textContent = `${tree.name}: in the .zip (the folder itself is unchanged)`;
    for (let i = 0; i < paths.length; i++) {
      showProgress('Upgrading', i, paths.length);
      const action = Module._web_tree_upgrade(i, 0);
      addRow(paths[i], action, text(Module._web_text()));
      await frame();
    }
    showProgress('Upgrading', paths.length, paths.length);
    const summary = lines(Module._web_tree_report()).pop();
    treeStatus.textContent = `${summary}. Nothing on the disk is changed: save the .zip.`;
    const blob = await zipTree(tree, paths);
    const url = URL.createObjectURL(blob);
    treeUrls.push(url);
    zipLink.href = url;
    zipLink.download = fileName(`${tree.name} (upgraded).zip`);
    zipLink.textContent = `Save ${zipLink.download} (${counted(blob.size, 'byte', 'bytes')})`;
    zipLink.hidden = false;
    offerReport(`${tree.name} `);
    progressLine.hidden = true;
    if (tree.root) {
      inPlace.textContent =
          `Upgrade ${tree.name} itself in place (each old record kept as BRAXEL.OLD)`;
      inPlace.hidden = false;
      inPlace.onclick = () => upgradeInPlace(tree.root);
    }
    byId('tree-result').scrollIntoView({block: 'nearest'});
    zipLink.focus({preventScroll: true});
  } catch (error) {
    treeStatus.textContent = `The folder could not be read (${error}): choose it again.`;
  } finally {
    treeBusy = false;
    treeInput.disabled = false;
  }
}

// The folder's own changes, as cnfupgrade makes them (page.cpp's
// PageMirror), on the folder itself through its handles.  A file is made
// only where its name is free, and renamed over another only when told.
const writers = new Map();
let mirrored = null;  // the tree whose folders are changed
const MIRROR = {
  make: 1,
  write: 2,
  close: 3,
  rename: 4,
  replace: 5,
  remove: 6
};

async function exists(folder, name) {
  try {
    await folder.getFileHandle(name);
    return true;
  } catch (error) {
    if (error.name === 'TypeMismatchError') return true;  // a folder of that name
    if (error.name === 'NotFoundError') return false;
    throw error;
  }
}

page.mirror = async (change, path, name, other, at, size) => {
  const bytes = change === MIRROR.write ? Module.HEAPU8.slice(at, at + size) : null;
  const key = `${path}/${name}`;
  let outcome = '';
  try {
    const folder = mirrored.handles.get(path);
    if (change === MIRROR.make) {
      if (await exists(folder, name)) {
        outcome = 'xFile exists';
      } else {
        const file = await folder.getFileHandle(name, {create: true});
        writers.set(key, await file.createWritable());
      }
    } else if (change === MIRROR.write) {
      await writers.get(key).write(bytes);
    } else if (change === MIRROR.close) {
      const writer = writers.get(key);
      writers.delete(key);
      await writer.close();
    } else if (change === MIRROR.rename || change === MIRROR.replace) {
      const file = await folder.getFileHandle(name);
      if (change === MIRROR.rename && await exists(folder, other)) {
        outcome = 'xFile exists';
      } else {
        await file.move(other);
      }
    } else if (change === MIRROR.remove) {
      await folder.removeEntry(name);
    }
  } catch (error) {
    outcome = `f${error.message || error.name}`;
  }
  if (!outcome) return 0;
  const length = Module.lengthBytesUTF8(outcome) + 1;
  const failed = Module._malloc(length);
  Module.stringToUTF8(outcome, failed, length);
  return failed;
};

async function upgradeInPlace(root) {
  if (treeBusy) return;
  treeBusy = true;
  inPlace.hidden = true;
  zipLink.hidden = true;
  treeReport.hidden = true;
  try {
    if ((await root.queryPermission({mode: 'readwrite'})) !== 'granted' &&
        (await root.requestPermission({mode: 'readwrite'})) !== 'granted') {
      treeStatus.textContent = `The browser may not change ${root.name}: nothing was changed.`;
      return;
    }
    // One wait at a time: a run waiting for its key ends first.
    await endRun();
    treeStatus.textContent = `Reading ${root.name} again…`;
    // What is there now, not what was read before.
    mirrored = await treeFromHandle(root);
    const paths = await loadTree(mirrored);
    folders.tBodies[0].textContent = '';
    foldersCaption.textContent = `${root.name}: in the folder itself`;
    for (let i = 0; i < paths.length; i++) {
      showProgress('Upgrading in place', i, paths.length);
      const action = await Module.ccall(
          'web_tree_upgrade', 'number', ['number', 'number'], [i, 2], {async: true});
      addRow(paths[i], action, text(Module._web_text()));
    }
    showProgress('Upgrading in place', paths.length, paths.length);
    progressLine.hidden = true;
    const summary = lines(Module._web_tree_report()).pop();
    treeStatus.textContent = `${root.name} itself: ${summary}.`;
    offerReport(`${root.name} `);
    byId('tree-result').scrollIntoView({block: 'nearest'});
    treeReport.focus({preventScroll: true});
  } catch (error) {
    treeStatus.textContent = `The upgrade in place stopped (${error}).`;
  } finally {
    treeBusy = false;
  }
}

// The ways in.

filesInput.addEventListener('change', () => choose(filesInput.files));
treeInput.addEventListener('change', () => {
  if (treeInput.files.length) upgradeTree(Promise.resolve(treeFromList(treeInput.files)));
});
pickInPlace.addEventListener('click', async () => {
  let root;
  try {
    root = await window.showDirectoryPicker({mode: 'readwrite'});
  } catch (error) {
    return;  // no folder chosen
  }
  upgradeTree(treeFromHandle(root));
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  // What the drop holds can be asked only while its event lasts.
  const items = Array.from(event.dataTransfer.items || []).filter((item) => item.kind === 'file');
  const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  if (entries.some((entry) => entry && entry.isDirectory)) {
    const handle = entries.length === 1 && items[0].getAsFileSystemHandle ?
        items[0].getAsFileSystemHandle() :
        null;
    upgradeTree((async () => {
      const root = handle && await handle.catch(() => null);
      return root && root.kind === 'directory' ? treeFromHandle(root) : treeFromEntries(entries);
    })());
    return;
  }
  choose(event.dataTransfer.files);
});
showLeftover.addEventListener('click', () => {
  showLeftover.hidden = true;
  leftover.hidden = false;
  leftover.focus();
});
runAnyway.addEventListener('click', () => {
  current.hidden = true;
  run(true);
});
saveName.addEventListener('input', nameSaves);
again.addEventListener('click', startAgain);
screen.addEventListener('click', () => screen.focus());
new ResizeObserver(fitScreen).observe(screen.parentElement);

Module.onAbort = (what) => setStatus(`This browser cannot run the program: ${what}`);
Module.onRuntimeInitialized = () => {
  blankScreen();
  fitScreen();
  filesInput.disabled = false;
  treeInput.disabled = false;
  pickInPlace.hidden = !('showDirectoryPicker' in window);
  setStatus('Choose the files of the folder.');
  performance.mark('cnfconv-ready');
  document.documentElement.dataset.ready = 'true';
};
})();
