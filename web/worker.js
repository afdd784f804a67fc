// The page's worker: it holds the core (the command compiled to
// WebAssembly, createCore) and the image, lists the image, cuts its files
// and packs them into a zip (fflate), so that the page stays responsive
// whatever the image's size. The image stays here, in the slices it was
// read in, and the core reads it through readImage (core_library.js).
// build_page.js puts the three together in one script, which the page
// starts from a Blob URL.
//
//   page -> worker   {id, file}                     an image was chosen
//   worker -> page   {id, type: "progress", done, total}
//                    {id, type: "listing", status, json, errors,
//                     timing: {read, core}}         the core's listing
//                    {id, type: "files", files: [{disk, index, bytes}],
//                     apart, zip}                   every file a cut writes
//                    {id, type: "problem", problem, detail}
//                     problem: "memory", "unreadable" or "internal"
//
// A newer image makes the worker drop the one it is on at the next step.
'use strict';

// The reader addresses the first 2 GiB of a file, as the command does:
// only those are read, and the core is told the whole file's size.
const kMaxImageBytes = 2 ** 31;
// The image is read, and kept, in slices of this size.
const kSliceBytes = 4 * 1024 * 1024;

let slices = [];
let core = null;
// The files of the cut under way, as the core hands them over (takeFile).
let cutFilesTaken = [];

// Copies `length` bytes of the image from `position` into the core's
// memory at `out`; returns how many it copied.
function readImage(position, out, length) {
  let done = 0;
  while (done < length) {
    const slice = slices[Math.floor((position + done) / kSliceBytes)];
    const at = (position + done) % kSliceBytes;
    if (slice === undefined || at >= slice.length) {
      break;
    }
    const take = Math.min(length - done, slice.length - at);
    core.HEAPU8.set(slice.subarray(at, at + take), out + done);
    done += take;
  }
  return done;
}

// The core's first listing compiles its code as it first runs it: a
// listing of a small file of zeros, while the page waits for an image,
// does that before one comes.
// Keeps a copy of the file `index` of disk `disk` that the core hands over.
function takeFile(disk, index, bytes, size) {
  cutFilesTaken.push({disk, index, bytes: core.HEAPU8.slice(bytes, bytes + size)});
}

const coreReady = createCore({readImage, takeFile}).then((made) => {
  core = made;
  slices = [new Uint8Array(4096)];
  core._d88cut_use_image(4096);
  core._d88cut_list();
  slices = [];
});
let latest = 0;
let queue = Promise.resolve();

self.onmessage = (event) => {
  const job = event.data;
  latest = job.id;
  queue = queue.then(() => handle(job)).catch((error) => {
    self.postMessage({id: job.id, type: 'problem', problem: 'internal', detail: String(error)});
  });
};

function writtenText(stream) {
  const at = core._d88cut_written(stream) >>> 0;
  const length = core._d88cut_written_length(stream) >>> 0;
  return new TextDecoder().decode(core.HEAPU8.subarray(at, at + length));
}

function setName(name) {
  const at = core._d88cut_name_room() >>> 0;
  const {written} = new TextEncoder().encodeInto(name, core.HEAPU8.subarray(at, at + core._d88cut_name_room_size() - 1));
  core.HEAPU8[at + written] = 0;
}

// Reads the first `size` bytes of the image into slices; false when that
// failed, after saying why, or when a newer image came.
async function readSlices(job, size) {
  slices = [];
  for (let done = 0; done < size;) {
    if (job.id !== latest) {
      return false;
    }
    const end = Math.min(size, done + kSliceBytes);
    let slice;
    try {
      slice = new Uint8Array(await job.file.slice(done, end).arrayBuffer());
    } catch (error) {
      slices = [];
      const problem = error instanceof RangeError ? 'memory' : 'unreadable';
      self.postMessage({id: job.id, type: 'problem', problem, detail: error.name || String(error)});
      return false;
    }
    if (slice.length !== end - done) {
      // The file is shorter than the browser said: it changed meanwhile.
      slices = [];
      self.postMessage({id: job.id, type: 'problem', problem: 'unreadable', detail: 'NotReadableError'});
      return false;
    }
    slices.push(slice);
    done = end;
    if (size > kSliceBytes) {
      self.postMessage({id: job.id, type: 'progress', done, total: size});
    }
  }
  return true;
}

// Every file a cut writes, as the core cuts it from its disk in one walk
// over the image, named as the listing names it.
function cutFiles(listing) {
  cutFilesTaken = [];
  core._d88cut_cut_all();
  const files = cutFilesTaken;
  cutFilesTaken = [];
  const disks = new Map(listing.disks.map((disk) => [disk.number, disk]));
  const listed = (file) => disks.get(file.disk)?.files[file.index];
  return files.filter(listed).map((file) => ({...file, name: listed(file).name}));
}

// The zip: the files at its root, as a cut into one directory gives them;
// but where two disks give a file of the same name, a folder per disk
// ("disk1/", ...), so that no file is lost. Each file takes the image's time.
function zipFiles(files, apart, modified) {
  const entries = {};
  for (const file of files) {
    entries[apart ? `disk${file.disk}/${file.name}` : file.name] = file.bytes;
  }
  const earliest = Date.UTC(1980, 0, 2);
  const last = Date.UTC(2099, 11, 31);
  const mtime = Math.min(Math.max(modified || earliest, earliest), last);
  return fflate.zipSync(entries, {level: 6, mtime});
}

async function handle(job) {
  await coreReady;
  if (job.id !== latest) {
    return;
  }
  const size = Math.min(job.file.size, kMaxImageBytes);
  const started = performance.now();
  if (!await readSlices(job, size)) {
    return;
  }
  const read = performance.now();
  core._d88cut_use_image(job.file.size);
  setName(job.file.name);
  const status = core._d88cut_list();
  const listed = performance.now();
  const json = writtenText(0);
  self.postMessage({
    id: job.id, type: 'listing', status, json, errors: writtenText(1),
    timing: {read: read - started, core: listed - read},
  });
  let listing;
  try {
    listing = JSON.parse(json);
  } catch (error) {
    return;  // the page says so
  }
  const files = cutFiles(listing);
  const names = files.map((file) => file.name);
  const apart = new Set(names).size < names.length;
  const zip = zipFiles(files, apart, job.file.lastModified);
  self.postMessage({
    id: job.id, type: 'files', apart, zip,
    files: files.map(({disk, index, bytes}) => ({disk, index, bytes})),
  }, [zip.buffer, ...files.map((file) => file.bytes.buffer)]);
}
