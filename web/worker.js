// The page's worker: it holds the core (the command compiled to
// WebAssembly, createCore), lists each image the page is given, cuts its
// files and packs them all into one zip (fflate), so that the page stays
// responsive whatever the images' sizes. A zip given to it is opened here
// and each member that the core lists as a D88 image is taken as an image.
// build_page.js puts the three together in one script, which the page
// starts from a Blob URL.
//
//   page -> worker   {id, files: [File]}            files were chosen
//   worker -> page   {id, type: "progress", index, count, name, fraction}
//                    {id, type: "zip", key, index, name, size}
//                                                   a zip is being opened
//                    {id, type: "listing", key, zip, name, size, json,
//                     problem, detail, timing: {core, reads}}
//                                                   an image's listing, or
//                                                   its problem: "empty",
//                                                   "notD88", "unreadable"
//                    {id, type: "files", key, files: [{disk, index, bytes}],
//                     apart}                        every file a cut writes
//                    {id, type: "zipDone", key, images, passedOver,
//                     unpacked: [{name, problem, method}], problem}
//                    {id, type: "done", zip, zipName}
//                                                   the zip of every image's
//                                                   files, null for none
//                    {id, type: "problem", problem, detail}
//
// The worker never holds an image whole. The core asks for the bytes it
// reads (readImage, core_library.js), at most a window of 32 KiB at a
// time, and they are read from the File with FileReaderSync. Each read of
// the browser costs milliseconds whatever its length, so a read that follows
// the last grows to read ahead, and what was read is kept, up to a fixed
// amount, for the walks that come back to it (FileBytes). A zip's member
// stored as is is read the same way, in place; a deflated one is unpacked
// into memory, once its size is known to be within bounds. Every image is
// dropped once it is listed and cut, and the page ends the worker once it
// is done with a choice, or when a newer one comes while it is busy.
'use strict';

// What the browser read of an image is kept up to this many bytes. A read
// starts at a granule's start and reads whole granules; reads that follow
// each other grow from a granule to the longest read.
const kKeptBytes = 96 * 1024 * 1024;
const kGranuleBytes = 256 * 1024;
const kLongestReadBytes = 16 * 1024 * 1024;
// A read costs about what a MiB more of it costs: one that starts less
// than that, or than the last read's length, past the last one's end
// follows it.
const kGapBytes = 1024 * 1024;
// A block of which at most an eighth was used, in pages of this size,
// leaves those pages behind when it goes. The reader asks for 4 KiB at a
// time where it jumps, wherever a record lies: small pages keep little more
// than that.
const kPageBytes = 1024;
const kSparseShare = 8;
// What a zip may cost (README: Zips): a member is unpacked into memory
// whole, one at a time. Unpacking stops at the size the zip's directory
// gives, so no member costs more than it claims.
const kZipMembers = 1000;
const kZipUnpackedBytes = 256 * 1024 * 1024;
// Deflate gives at most 1,032 bytes for each byte packed: a member that
// claims more is not an honest one.
const kDeflateRatio = 1032;
// The directory of a zip of kZipMembers members, with room for long names.
const kZipDirectoryBytes = 16 * 1024 * 1024;

const fileReader = new FileReaderSync();

// Bytes of a File, or of a stretch of one (a member of a zip stored as is),
// read with FileReaderSync when they are asked for. Each read of the
// browser costs milliseconds whatever its length, so what it read is kept,
// up to `keptBytes`, as the blocks it was read in, the least lately used
// going first. A walk along a chain that jumps through the file uses a few
// pages of each block: such a block leaves those pages behind when it
// goes, so that the walks that come back along the chain find them.
class FileBytes {
  constructor(file, start, size, keptBytes) {
    this.file = file;
    this.start = start;
    this.size = size;
    this.keptBytes = keptBytes;
    this.heldBytes = 0;
    // Blocks {start, bytes, used (a flag a page), usedPages, lastUse}, by
    // each granule they hold; the runs of pages left behind {start, bytes},
    // the oldest first, by each page they hold.
    this.granules = new Map();
    this.blocks = new Set();
    this.runs = new Set();
    this.pages = new Map();
    this.uses = 0;
    this.last = null;        // the last read's block
    this.readBytes = kGranuleBytes;
    this.reads = 0;
    this.failure = null;     // the name of the browser's error
  }

  // Copies up to `length` bytes from `position` into `out` at `at`;
  // returns how many, fewer at the end or where the browser failed.
  copy(position, out, at, length) {
    let done = 0;
    while (done < length && position + done < this.size) {
      const where = position + done;
      const block = this.granules.get(Math.floor(where / kGranuleBytes));
      let bytes;
      let from;
      if (block !== undefined) {
        bytes = block.bytes;
        from = where - block.start;
        block.lastUse = this.uses += 1;
        const end = Math.min(from + length - done, bytes.length);
        for (let page = Math.floor(from / kPageBytes); page * kPageBytes < end; page += 1) {
          if (block.used[page] === 0) {
            block.used[page] = 1;
            block.usedPages += 1;
          }
        }
      } else {
        const run = this.pages.get(Math.floor(where / kPageBytes));
        if (run === undefined) {
          if (!this.read(where)) {
            break;
          }
          continue;
        }
        bytes = run.bytes;
        from = where - run.start;
      }
      const take = Math.min(length - done, bytes.length - from);
      out.set(bytes.subarray(from, from + take), at + done);
      done += take;
    }
    return done;
  }

  bytes(position, length) {
    const out = new Uint8Array(length);
    return this.copy(position, out, 0, length) === length ? out : null;
  }

  read(position) {
    const granule = Math.floor(position / kGranuleBytes);
    const start = granule * kGranuleBytes;
    const last = this.last;
    const lastEnd = last === null ? 0 : last.start + last.bytes.length;
    const follows = last !== null && start >= lastEnd && start < lastEnd + Math.max(last.bytes.length, kGapBytes);
    this.readBytes = follows ? Math.min(2 * this.readBytes, kLongestReadBytes) : kGranuleBytes;
    // Up to the next granule held, so that blocks never overlap.
    let granules = 1;
    while (granules < this.readBytes / kGranuleBytes && !this.granules.has(granule + granules)) {
      granules += 1;
    }
    const length = Math.min(granules * kGranuleBytes, this.size - start);
    this.reads += 1;
    let bytes;
    try {
      const from = this.start + start;
      bytes = new Uint8Array(fileReader.readAsArrayBuffer(this.file.slice(from, from + length)));
      if (bytes.length !== length) {
        // The file is shorter than the browser said: it changed meanwhile.
        throw new DOMException('', 'NotReadableError');
      }
    } catch (error) {
      this.failure = error.name || String(error);
      return false;
    }
    const block = {start, bytes, used: new Uint8Array(Math.ceil(length / kPageBytes)), usedPages: 0,
      lastUse: this.uses += 1};
    for (let g = 0; g < granules; g += 1) {
      this.granules.set(granule + g, block);
    }
    this.blocks.add(block);
    this.last = block;
    this.heldBytes += length;
    this.makeRoom(block);
    return true;
  }

  makeRoom(keep) {
    while (this.heldBytes > this.keptBytes) {
      let oldest = null;
      for (const block of this.blocks) {
        if (block !== keep && (oldest === null || block.lastUse < oldest.lastUse)) {
          oldest = block;
        }
      }
      if (oldest === null) {
        break;
      }
      this.blocks.delete(oldest);
      for (let at = 0; at < oldest.bytes.length; at += kGranuleBytes) {
        this.granules.delete((oldest.start + at) / kGranuleBytes);
      }
      this.heldBytes -= oldest.bytes.length;
      if (oldest.usedPages * kPageBytes * kSparseShare <= oldest.bytes.length) {
        this.leaveBehind(oldest);
      }
    }
    for (const run of this.runs) {
      if (this.heldBytes <= this.keptBytes) {
        break;
      }
      this.runs.delete(run);
      for (let at = 0; at < run.bytes.length; at += kPageBytes) {
        if (this.pages.get((run.start + at) / kPageBytes) === run) {
          this.pages.delete((run.start + at) / kPageBytes);
        }
      }
      this.heldBytes -= run.bytes.length;
    }
  }

  // Keeps the pages of `block` that were used, each run of them in one piece.
  leaveBehind(block) {
    const used = block.used;
    for (let page = 0; page < used.length;) {
      if (used[page] === 0) {
        page += 1;
        continue;
      }
      let end = page + 1;
      while (end < used.length && used[end] !== 0) {
        end += 1;
      }
      const run = {start: block.start + page * kPageBytes,
        bytes: block.bytes.slice(page * kPageBytes, end * kPageBytes)};
      for (let p = page; p < end; p += 1) {
        this.pages.set(run.start / kPageBytes + p - page, run);
      }
      this.runs.add(run);
      this.heldBytes += run.bytes.length;
      page = end;
    }
  }
}

// Bytes the worker holds: a member of a zip, unpacked.
class HeldBytes {
  constructor(bytes) {
    this.held = bytes;
    this.size = bytes.length;
    this.reads = 0;
    this.failure = null;
  }

  copy(position, out, at, length) {
    const take = Math.max(0, Math.min(length, this.size - position));
    out.set(this.held.subarray(position, position + take), at);
    return take;
  }
}

let core = null;
// The image the core reads, while it lists and cuts it.
let image = null;
// The files of the cut under way, as the core hands them over (takeFile).
let taken = [];

function readImage(position, out, length) {
  return image === null ? 0 : image.copy(position, core.HEAPU8, out, length);
}

// Keeps a copy of the file `index` of disk `disk` that the core hands over.
function takeFile(disk, index, bytes, size) {
  taken.push({disk, index, bytes: core.HEAPU8.slice(bytes, bytes + size)});
}

// The core compiles its code as it first runs it: a listing and a cut of a
// small image, while the page waits for one, do that before one comes. The
// image is a Program Disk of one sector, its boot sector: a header (688
// bytes) whose track 0 follows it, one sector record (16) and its data.
function warmUpImage() {
  const bytes = new Uint8Array(688 + 16 + 256);
  const view = new DataView(bytes.buffer);
  view.setUint32(0x1c, bytes.length, true);
  view.setUint32(0x20, 688, true);
  bytes.set([0, 0, 1, 1], 688);
  view.setUint16(688 + 4, 1, true);
  view.setUint16(688 + 14, 256, true);
  bytes.set([0xf3, 0x97, 0xd3, 0x51, 0x31, 0x00, 0xc0, 0x11], 688 + 16);
  return bytes;
}

const coreReady = createCore({readImage, takeFile}).then((made) => {
  core = made;
  const warmUp = list(new HeldBytes(warmUpImage()), 'warm-up.d88');
  cut(warmUp.listing);
  image = null;
});

// A worker serves one choice: the page ends it once it is done.
self.onmessage = (event) => {
  const job = event.data;
  handle(job).catch((error) => {
    image = null;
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

// The command's warning, by its code, for a file that is no D88 image.
function looksLikeD88(listing) {
  return !listing.warning_details.some((warning) => warning.code === 'not_d88');
}

// A member of a zip is taken as an image where the core finds a disk in it
// that may be one: a file too short to judge is no image either.
function isImage(listing) {
  return looksLikeD88(listing) && listing.disks.length > 0;
}

// `d88cut --json` on `source` under `name`: {json, listing, timing},
// listing null where the JSON could not be read.
function list(source, name) {
  image = source;
  core._d88cut_use_image(source.size);
  setName(name);
  const started = performance.now();
  core._d88cut_list();
  const timing = {core: performance.now() - started, reads: source.reads};
  const json = writtenText(0);
  let listing = null;
  try {
    listing = JSON.parse(json);
  } catch (error) {
    listing = null;
  }
  return {json, listing, timing, errors: writtenText(1)};
}

// Every file a cut of the image being listed writes, as the core cuts it
// from its disk in one walk over the image, named as the listing names it.
function cut(listing) {
  taken = [];
  core._d88cut_cut_all();
  const files = taken;
  taken = [];
  const disks = new Map(listing.disks.map((disk) => [disk.number, disk]));
  const listed = (file) => disks.get(file.disk)?.files[file.index];
  return files.filter(listed).map((file) => ({...file, name: listed(file).name}));
}

// Lists and cuts the image `source` and tells the page; returns what the
// zip of everything takes of it, or null when it gives no file. A member of
// a zip (`zip` its key) that is no D88 image is only noted, in `passedOver`.
function takeImage(job, key, name, source, modified, zip = null, passedOver = null) {
  const said = {id: job.id, type: 'listing', key, zip, name, size: source.size};
  if (source.size === 0) {
    if (zip !== null) {
      passedOver.push(name);
    } else {
      self.postMessage({...said, problem: 'empty'});
    }
    return null;
  }
  const {json, listing, timing, errors} = list(source, name);
  if (source.failure !== null) {
    image = null;
    self.postMessage({...said, problem: 'unreadable', detail: source.failure});
    return null;
  }
  if (listing === null) {
    image = null;
    self.postMessage({...said, problem: 'internal', detail: errors || 'no listing'});
    return null;
  }
  if (zip !== null ? !isImage(listing) : !looksLikeD88(listing)) {
    image = null;
    if (zip !== null) {
      passedOver.push(name);
    } else {
      self.postMessage({...said, problem: 'notD88'});
    }
    return null;
  }
  self.postMessage({...said, json, timing});
  const files = cut(listing);
  image = null;
  const names = files.map((file) => file.name);
  const apart = new Set(names).size < names.length;
  // The page gets copies: the worker keeps the files for the zip of
  // everything.
  self.postMessage({id: job.id, type: 'files', key, apart, files: files.map(({disk, index, bytes}) => ({disk, index, bytes}))});
  return files.length === 0 ? null : {name, files, apart, modified};
}

async function handle(job) {
  await coreReady;
  const kept = [];
  for (let index = 0; index < job.files.length; index += 1) {
    const file = job.files[index];
    const key = String(index);
    self.postMessage({id: job.id, type: 'progress', index, count: job.files.length, name: file.name, fraction: null});
    const source = new FileBytes(file, 0, file.size, kKeptBytes);
    const head = file.size >= 4 ? source.bytes(0, 4) : null;
    if (head !== null && isZip(head)) {
      takeZip(job, index, file, kept);
    } else {
      const taken = takeImage(job, key, file.name, source, file.lastModified);
      if (taken !== null) {
        kept.push(taken);
      }
    }
  }
  const zip = kept.length === 0 ? null : zipEverything(kept);
  const zipName = kept.length === 1 ? `${kept[0].name.replace(/^.*\//, '').replace(/\.[^.]*$/, '') || 'd88cut'}.zip`
    : 'd88cut.zip';
  self.postMessage({id: job.id, type: 'done', zip, zipName}, zip === null ? [] : [zip.buffer]);
}

// The zip of everything, named after its image where it has one, else
// d88cut.zip: with one image, its files at the zip's root, as a cut into
// one directory gives them; with several, each image's in a folder
// named after the image (its path in its zip for a zip's member), another
// of the same name getting " (2)" and so on. Where two disks of an image
// give a file of the same name, each disk's files go in a folder of their
// own ("disk1/", ...), so that no file is lost. Each file takes its image's
// time.
function zipEverything(kept) {
  const entries = {};
  const files = new Set();
  const folders = new Set();
  const free = (folder) => !files.has(folder) && !folders.has(folder) &&
    !folder.split('/').some((_, end, parts) => files.has(parts.slice(0, end + 1).join('/')));
  for (const one of kept) {
    let folder = '';
    if (kept.length > 1) {
      const wanted = one.name.split('/').filter((part) => part !== '').join('/') || 'image';
      folder = wanted;
      for (let n = 2; !free(folder); n += 1) {
        folder = `${wanted} (${n})`;
      }
      folder.split('/').forEach((_, end, parts) => folders.add(parts.slice(0, end + 1).join('/')));
      folder += '/';
    }
    const mtime = zipTime(one.modified);
    for (const file of one.files) {
      const path = `${folder}${one.apart ? `disk${file.disk}/` : ''}${file.name}`;
      files.add(path);
      entries[path] = [file.bytes, {mtime}];
    }
  }
  return fflate.zipSync(entries, {level: 6});
}

// A zip can only hold times from 1980 to 2099.
function zipTime(modified) {
  const earliest = Date.UTC(1980, 0, 2);
  const last = Date.UTC(2099, 11, 31);
  return Math.min(Math.max(modified || earliest, earliest), last);
}

// --- Zips ---------------------------------------------------------------

const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
const u32 = (bytes, at) => (u16(bytes, at) + u16(bytes, at + 2) * 0x10000);
const u64 = (bytes, at) => u32(bytes, at) + u32(bytes, at + 4) * 0x100000000;

// A local header's signature, or an empty zip's directory end.
function isZip(head) {
  return head[0] === 0x50 && head[1] === 0x4b &&
    ((head[2] === 3 && head[3] === 4) || (head[2] === 5 && head[3] === 6));
}

const crcTable = (() => {
  const table = new Int32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) {
      c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    table[n] = c;
  }
  return table;
})();

function crc32(bytes) {
  let c = -1;
  for (let i = 0; i < bytes.length; i += 1) {
    c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ -1) >>> 0;
}

// A member's name: UTF-8 where the zip says so or where its bytes are that,
// else Shift_JIS, as Japanese Windows writes it; the Info-ZIP extra field
// of a name in UTF-8 wins where it belongs to this name.
function memberName(raw, utf8, unicodePath) {
  if (unicodePath !== null && unicodePath.length > 5 && unicodePath[0] === 1 && u32(unicodePath, 1) === crc32(raw)) {
    return new TextDecoder().decode(unicodePath.subarray(5));
  }
  if (!utf8) {
    try {
      return new TextDecoder('utf-8', {fatal: true}).decode(raw);
    } catch (error) {
      return new TextDecoder('shift_jis').decode(raw);
    }
  }
  return new TextDecoder().decode(raw);
}

// A member's path as the page shows it and names its folder: "/" between
// folders, without the drive, "." and ".." a hostile zip may give.
function cleanPath(name) {
  return name.split(/[/\\]/).filter((part, at) => part !== '' && part !== '.' && part !== '..' &&
    !(at === 0 && /^[A-Za-z]:$/.test(part))).join('/');
}

// The members of the zip in `source`, from its directory, in its order:
// {members: [{name, directory, flags, method, crc, packed, size, local,
// modified}], shift}; or {problem}.
function zipDirectory(source) {
  const tailLength = Math.min(source.size, 22 + 0xffff);
  const tailStart = source.size - tailLength;
  const tail = source.bytes(tailStart, tailLength);
  if (tail === null) {
    return {problem: 'unreadable'};
  }
  let end = -1;
  for (let at = tail.length - 22; at >= 0; at -= 1) {
    if (u32(tail, at) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) {
    return {problem: 'notZip'};
  }
  let disk = u16(tail, end + 4);
  let count = u16(tail, end + 10);
  let directorySize = u32(tail, end + 12);
  let directoryOffset = u32(tail, end + 16);
  let directoryEnd = tailStart + end;
  // Zip64: the locator just before the end points at the larger end record.
  if (end >= 20 && u32(tail, end - 20) === 0x07064b50) {
    const at = u64(tail, end - 20 + 8);
    const record = at + 56 <= source.size ? source.bytes(at, 56) : null;
    if (record === null || u32(record, 0) !== 0x06064b50) {
      return {problem: 'notZip'};
    }
    disk = u32(record, 16);
    count = u64(record, 32);
    directorySize = u64(record, 40);
    directoryOffset = u64(record, 48);
    directoryEnd = at;
  }
  if (disk !== 0) {
    return {problem: 'split'};
  }
  if (count > kZipMembers) {
    return {problem: 'tooMany', count};
  }
  // A zip behind something else (a program that unpacks it) has its
  // offsets counted from its own start.
  const shift = directoryEnd - directorySize - directoryOffset;
  if (shift < 0 || directorySize > kZipDirectoryBytes) {
    return {problem: 'notZip'};
  }
  const directory = source.bytes(directoryOffset + shift, directorySize);
  if (directory === null) {
    return {problem: source.failure !== null ? 'unreadable' : 'notZip'};
  }
  const members = [];
  for (let at = 0, n = 0; n < count; n += 1) {
    if (at + 46 > directory.length || u32(directory, at) !== 0x02014b50) {
      return {problem: 'notZip'};
    }
    const nameLength = u16(directory, at + 28);
    const extraLength = u16(directory, at + 30);
    const next = at + 46 + nameLength + extraLength + u16(directory, at + 32);
    if (next > directory.length) {
      return {problem: 'notZip'};
    }
    const raw = directory.subarray(at + 46, at + 46 + nameLength);
    const member = {
      flags: u16(directory, at + 8), method: u16(directory, at + 10), crc: u32(directory, at + 16),
      packed: u32(directory, at + 20), size: u32(directory, at + 24), local: u32(directory, at + 42),
      modified: dosTime(u16(directory, at + 14), u16(directory, at + 12)),
    };
    let unicodePath = null;
    for (let e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
      const id = u16(directory, e);
      const length = u16(directory, e + 2);
      const field = directory.subarray(e + 4, Math.min(e + 4 + length, at + 46 + nameLength + extraLength));
      if (id === 0x0001) {
        // Zip64: the fields that did not fit, in this order.
        let f = 0;
        for (const part of ['size', 'packed', 'local']) {
          if (member[part] === 0xffffffff && f + 8 <= field.length) {
            member[part] = u64(field, f);
            f += 8;
          }
        }
      } else if (id === 0x7075) {
        unicodePath = field;
      }
      e += 4 + length;
    }
    const name = memberName(raw, (member.flags & 0x800) !== 0, unicodePath);
    member.directory = /[/\\]$/.test(name);
    member.name = cleanPath(name) || name;
    members.push(member);
    at = next;
  }
  return {members, shift};
}

// A zip's time is the local time of where it was made, as the zip of
// everything writes it back.
function dosTime(date, time) {
  return new Date(1980 + (date >> 9), ((date >> 5) & 15) - 1, date & 31, time >> 11, (time >> 5) & 63,
    (time & 31) * 2).getTime();
}

// The member's bytes, unpacked and checked, or {problem}. It is unpacked in
// one step into room of the size its zip gives, and no further: what a
// member holds past that is never kept, and one that is shorter, or whose
// CRC is not the zip's, is damaged.
function unpack(source, start, member) {
  let out;
  try {
    out = new Uint8Array(member.size);
  } catch (error) {
    return {problem: 'memory'};
  }
  const packed = source.bytes(start, member.packed);
  if (packed === null) {
    return {problem: 'damaged'};
  }
  let got;
  try {
    got = fflate.inflateSync(packed, {out});
  } catch (error) {
    return {problem: 'damaged'};
  }
  return got.length === member.size && crc32(out) === member.crc ? {bytes: out} : {problem: 'damaged'};
}

// Opens the zip `file` and takes each member that is an image.
function takeZip(job, index, file, kept) {
  const key = String(index);
  self.postMessage({id: job.id, type: 'zip', key, index, name: file.name, size: file.size});
  const zip = new FileBytes(file, 0, file.size, kLongestReadBytes);
  const done = {id: job.id, type: 'zipDone', key, images: 0, passedOver: [], unpacked: [], problem: null};
  const directory = zipDirectory(zip);
  if (directory.problem !== undefined) {
    self.postMessage({...done, problem: directory.problem, count: directory.count, detail: zip.failure});
    return;
  }
  const {members, shift} = directory;
  const total = members.reduce((sum, member) => sum + member.size, 0);
  if (total > kZipUnpackedBytes) {
    self.postMessage({...done, problem: 'tooLarge', size: total});
    return;
  }
  if (members.some((member) => member.method === 8 && member.size > kDeflateRatio * member.packed)) {
    self.postMessage({...done, problem: 'ratio'});
    return;
  }
  for (let n = 0; n < members.length; n += 1) {
    const member = members[n];
    self.postMessage({id: job.id, type: 'progress', index, count: job.files.length, name: file.name,
      fraction: n / members.length});
    if (member.directory && member.size === 0) {
      continue;
    }
    const unpackable = (member.flags & 1) !== 0 ? 'encrypted' : member.method !== 0 && member.method !== 8 ? 'method' : null;
    if (unpackable !== null) {
      done.unpacked.push({name: member.name, problem: unpackable, method: member.method});
      continue;
    }
    const header = member.local + shift + 30 <= file.size ? zip.bytes(member.local + shift, 30) : null;
    const start = header === null ? -1 : member.local + shift + 30 + u16(header, 26) + u16(header, 28);
    if (header === null || u32(header, 0) !== 0x04034b50 || start + member.packed > file.size ||
        (member.method === 0 && member.packed !== member.size)) {
      done.unpacked.push({name: member.name, problem: zip.failure !== null ? 'unreadable' : 'damaged'});
      continue;
    }
    let bytes;
    if (member.method === 0) {
      bytes = new FileBytes(file, start, member.size, kKeptBytes);
    } else {
      const unpacked = unpack(zip, start, member);
      if (unpacked.problem !== undefined) {
        done.unpacked.push({name: member.name, problem: zip.failure !== null ? 'unreadable' : unpacked.problem});
        continue;
      }
      bytes = new HeldBytes(unpacked.bytes);
    }
    const memberKey = `${key}/${n}`;
    const before = done.passedOver.length;
    const taken = takeImage(job, memberKey, member.name, bytes, member.modified, key, done.passedOver);
    if (done.passedOver.length === before) {
      done.images += 1;
    }
    if (taken !== null) {
      kept.push(taken);
    }
  }
  self.postMessage(done);
}
