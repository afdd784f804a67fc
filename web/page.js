// The page: takes images and zips of images from the file input or a drop
// anywhere on the page, hands them to the worker (web/worker.js), and shows
// what the worker's core lists: a section for each image, in the order
// given, with a table of its disks and files and a link for each file, and
// one link for all the files of the page as a zip. The page itself never
// reads the image's format: it shows the core's JSON listing and the bytes
// the core cuts, and words each warning of the listing from its code.
//
// Each part of the page is made once, when what it shows arrives, and then
// only changed in place (texts, a link where "Preparing…" stood), so that
// keyboard focus stays where it is while images come in.
//
// For measurements and tests, each image's section carries its times in
// milliseconds: data-core-ms (the core's listing, the image's reads
// included), data-reads (how many reads of the browser it took) and
// data-shown-ms (from the choice to its table on the screen); #result
// carries data-ready once every link is in place.
'use strict';
(() => {
  const texts = {
    en: {
      other: '日本語',
      otherLanguage: 'ja',
      title: 'd88cut: the files of a D88 image',
      intro: 'Choose D88 floppy-disk images, or zips of them, or drop them anywhere on this page. ' +
        'd88cut lists every disk in them and the files it cuts from the two disks it knows, ' +
        'the Program Disk and the Data Disk, for you to save one by one or all at once.',
      private: 'Nothing leaves this computer: the page reads the images here and cannot connect anywhere.',
      choose: 'Choose images or zips:',
      drop: 'or drop them anywhere on this page.',
      file: 'File',
      size: 'Size (bytes)',
      state: 'State',
      save: 'Save',
      reading: (name) => `Reading ${name}…`,
      readingSeveral: (count) => `Reading ${count} files…`,
      readingPart: (name, percent) => `Reading ${name}… ${percent} %`,
      readingOf: (name, at, count, percent) => `Reading ${name} (${at} of ${count})…${percent === null ? '' : ` ${percent} %`}`,
      summary: (name, bytes, disks) => `${name}: ${bytes} bytes, ${disks === 1 ? 'one disk' : `${disks} disks`}`,
      toSave: (files) => (files === 0 ? 'no file to save' : files === 1 ? 'one file to save' : `${files} files to save`),
      done: (images, files) => `Done: ${images === 0 ? 'no image' : images === 1 ? 'one image' : `${images} images`}, ` +
        `${files === 0 ? 'no file' : files === 1 ? 'one file' : `${files} files`} to save.`,
      notListed: (count) => (count === 1 ? ' One file is not listed: its section says why.'
        : ` ${count} files are not listed: their sections say why.`),
      zipSummary: (name, bytes) => `${name}: a zip of ${bytes} bytes`,
      zipImages: (images) => (images === 1 ? 'It holds one D88 image:' : `It holds ${images} D88 images:`),
      zipNoImage: (name) => `${name} holds no D88 image.`,
      passedOver: (names) => `Not D88 images, passed over: ${names.join(', ')}.`,
      notUnpacked: (members) => `Could not be unpacked, passed over: ${members.join(', ')}.`,
      unpackProblem: {
        encrypted: (name) => `${name} (encrypted)`,
        method: (name, method) => `${name} (packed with method ${method}, which the page cannot unpack)`,
        damaged: (name) => `${name} (damaged)`,
        unreadable: (name) => `${name} (the browser could not read it)`,
        memory: (name) => `${name} (the browser did not give enough memory to unpack it)`,
      },
      zipProblem: {
        notZip: (name) => `${name} begins as a zip does, but its directory cannot be read: ` +
          'it is damaged or cut short.',
        split: (name) => `${name} is one part of a zip split into several files, which the page cannot open.`,
        tooMany: (name, zip) => `${name} holds ${zip.count} members; the page opens zips of at most 1,000. ` +
          'Unpack it on this computer and choose its images.',
        tooLarge: (name, zip) => `${name} would unpack to ${zip.size} bytes; the page unpacks at most ` +
          '268,435,456 bytes (256 MiB) of a zip. Unpack it on this computer and choose its images.',
        ratio: (name) => `${name} is built to unpack to more than any honest zip can: ` +
          'a member claims more than 1,032 times its packed size. The page does not open it.',
        unreadable: (name, zip) => `The browser could not read ${name} (${zip.detail}).`,
      },
      disk: (number) => `Disk ${number}`,
      kinds: {program: 'Program Disk', data: 'Data Disk', unknown: 'a disk d88cut does not know'},
      noDisk: 'not a disk',
      media: (name, byte) => (name !== null ? name : `media byte ${byte}`),
      protect: (byte, shown) => (byte === 0 ? 'not write-protected' : byte === 0x10 ? 'write-protected'
        : `write-protect byte ${shown}`),
      diskBytes: (bytes) => `${bytes} bytes`,
      noName: '(no name)',
      noFiles: 'd88cut cuts no file from this disk.',
      complete: 'complete',
      incomplete: (readable) => `incomplete: only its first ${readable} bytes can be read; the rest are zeros`,
      missing: 'missing: its first sector cannot be read, so no file is cut',
      saveFile: 'Save',
      saveNamed: (name, disk, image) => `Save ${name} of disk ${disk} of ${image}`,
      preparing: 'Preparing…',
      saveAll: (zip) => `Save all files (${zip})`,
      apart: 'Two or more disks give files of the same names. Each disk\'s files are listed under it, ' +
        'and the zip keeps them in a folder per disk (disk1/ and so on); ' +
        'a cut on the command line would keep only the last disk\'s.',
      nothing: 'No disk in this image is one d88cut knows: there is nothing to cut.',
      readError: 'The image could not be read to the end; what was read before it is listed.',
      warnings: {
        not_a_disk: (w) => `Disk ${w.disk} is not a disk: its header does not look like one. ` +
          'It is what follows the last disk, such as text added to the image.',
        zero_size: (w) => `Disk ${w.disk} has a size field of 0: the same header is read again and again, ` +
          'up to the limit of 64 disks.',
        more_disks: (w) => `The image holds more than ${w.limit} disks; only the first ${w.limit} were read.`,
        cut_short: (w) => `The image ends inside disk ${w.disk}: its size field says ${count(w.size)} bytes, ` +
          `the file holds ${count(w.holds)}. It was cut short, as by a download that stopped.`,
        past_limit: () => 'The image is larger than 2 GiB; only its first 2 GiB were read.',
      },
      otherWarning: (code) => `d88cut warns about this image (${code}).`,
      empty: (name) => `${name} is empty: there is no disk in it.`,
      notD88: (name) => `${name} does not look like a D88 image: it holds no disk d88cut knows, ` +
        'and its first disk header cannot be a disk\'s. d88cut reads floppy-disk images in the D88 format.',
      unreadable: (name, detail) => `The browser could not read ${name} (${detail}). ` +
        'If it is on a removable or network drive, copy it to this computer and choose it again.',
      internal: (detail) => `Something went wrong inside the page: ${detail}`,
      noWorker: (detail) => `The page could not start the part that reads the images: ${detail}`,
    },
    ja: {
      other: 'English',
      otherLanguage: 'en',
      title: 'd88cut: D88イメージのファイル',
      intro: 'D88形式のフロッピーディスクイメージかそのzipを選ぶか、このページのどこかにドロップしてください。' +
        'd88cutはイメージ内のすべてのディスクと、知っている2枚のディスク(Program DiskとData Disk)から' +
        '切り出すファイルを一覧にします。ファイルは1つずつでも、まとめてでも保存できます。',
      private: 'イメージはこのコンピューターの外に出ません。このページがここで読み、どこにも接続できません。',
      choose: 'イメージかzipを選ぶ:',
      drop: 'またはこのページのどこかにドロップしてください。',
      file: 'ファイル',
      size: 'サイズ(バイト)',
      state: '状態',
      save: '保存',
      reading: (name) => `${name}を読んでいます…`,
      readingSeveral: (count) => `${count}個のファイルを読んでいます…`,
      readingPart: (name, percent) => `${name}を読んでいます… ${percent} %`,
      readingOf: (name, at, count, percent) => `${name}を読んでいます(${count}個中${at}個目)…${percent === null ? '' : ` ${percent} %`}`,
      summary: (name, bytes, disks) => `${name}: ${bytes}バイト、ディスク${disks}枚`,
      toSave: (files) => (files === 0 ? '保存できるファイルはありません' : `保存できるファイル${files}個`),
      done: (images, files) => `完了: イメージ${images}個、保存できるファイル${files}個。`,
      notListed: (count) => ` ${count}個のファイルは一覧にできませんでした。理由はそれぞれの欄にあります。`,
      zipSummary: (name, bytes) => `${name}: ${bytes}バイトのzip`,
      zipImages: (images) => `D88イメージが${images}個入っています:`,
      zipNoImage: (name) => `${name}にはD88イメージが入っていません。`,
      passedOver: (names) => `D88イメージではないため飛ばしたもの: ${names.join('、')}。`,
      notUnpacked: (members) => `展開できなかったため飛ばしたもの: ${members.join('、')}。`,
      unpackProblem: {
        encrypted: (name) => `${name}(暗号化されています)`,
        method: (name, method) => `${name}(このページが展開できない方式${method}で圧縮されています)`,
        damaged: (name) => `${name}(壊れています)`,
        unreadable: (name) => `${name}(ブラウザーが読めませんでした)`,
        memory: (name) => `${name}(展開に必要なメモリーをブラウザーが割り当てませんでした)`,
      },
      zipProblem: {
        notZip: (name) => `${name}はzipのように始まりますが、目次が読めません。壊れているか、途中で切れています。`,
        split: (name) => `${name}は複数のファイルに分割されたzipの一部です。このページでは開けません。`,
        tooMany: (name, zip) => `${name}には${zip.count}個のファイルが入っています。このページが開けるzipは1,000個までです。` +
          'このコンピューターで展開してから、イメージを選んでください。',
        tooLarge: (name, zip) => `${name}は展開すると${zip.size}バイトになります。このページが展開するのは` +
          '268,435,456バイト(256 MiB)までです。このコンピューターで展開してから、イメージを選んでください。',
        ratio: (name) => `${name}は正常なzipではありえない大きさに展開されるように作られています` +
          '(圧縮後のサイズの1,032倍を超えるファイルがあります)。このページでは開きません。',
        unreadable: (name, zip) => `ブラウザーが${name}を読めませんでした(${zip.detail})。`,
      },
      disk: (number) => `ディスク${number}`,
      kinds: {program: 'Program Disk', data: 'Data Disk', unknown: 'd88cutの知らないディスク'},
      noDisk: 'ディスクではないもの',
      media: (name, byte) => (name !== null ? name : `メディアバイト ${byte}`),
      protect: (byte, shown) => (byte === 0 ? '書き込み可' : byte === 0x10 ? '書き込み禁止'
        : `書き込み禁止バイト ${shown}`),
      diskBytes: (bytes) => `${bytes}バイト`,
      noName: '(名前なし)',
      noFiles: 'このディスクから切り出すファイルはありません。',
      complete: '完全',
      incomplete: (readable) => `不完全: 最初の${readable}バイトだけが読めます。残りは0です`,
      missing: '欠落: 最初のセクターが読めないため、ファイルは作られません',
      saveFile: '保存',
      saveNamed: (name, disk, image) => `${image}のディスク${disk}の${name}を保存`,
      preparing: '準備中…',
      saveAll: (zip) => `すべてのファイルを保存(${zip})`,
      apart: '複数のディスクから同じ名前のファイルが出ます。ファイルはディスクごとに表示し、' +
        'zipではディスクごとのフォルダー(disk1/など)に分けて入れます。' +
        'コマンドラインで切り出すと、最後のディスクのものだけが残ります。',
      nothing: 'このイメージにはd88cutの知っているディスクがありません。切り出すファイルはありません。',
      readError: 'イメージを最後まで読めませんでした。読めたところまでを表示します。',
      warnings: {
        not_a_disk: (w) => `ディスク${w.disk}はディスクではありません。ヘッダーがディスクのものに見えません。` +
          '最後のディスクの後ろに付け足されたテキストなどです。',
        zero_size: (w) => `ディスク${w.disk}のサイズ欄が0です。同じヘッダーを上限の64枚まで繰り返し読みます。`,
        more_disks: (w) => `イメージには${w.limit}枚を超えるディスクがあります。最初の${w.limit}枚だけを読みました。`,
        cut_short: (w) => `イメージはディスク${w.disk}の途中で終わっています。サイズ欄は${count(w.size)}バイトですが、` +
          `ファイルにはその先頭から${count(w.holds)}バイトしかありません。ダウンロードが途中で止まったときのように、途中で切れています。`,
        past_limit: () => 'イメージは2 GiBより大きいため、最初の2 GiBだけを読みました。',
      },
      otherWarning: (code) => `d88cutがこのイメージについて警告しています(${code})。`,
      empty: (name) => `${name}は空です。ディスクが入っていません。`,
      notD88: (name) => `${name}はD88イメージではないようです。d88cutの知っているディスクがなく、` +
        '最初のディスクヘッダーがディスクのものではありえません。d88cutはD88形式のフロッピーディスクイメージを読みます。',
      unreadable: (name, detail) => `ブラウザーが${name}を読めませんでした(${detail})。` +
        'リムーバブルドライブやネットワーク上のファイルなら、このコンピューターにコピーしてから選び直してください。',
      internal: (detail) => `ページの内部でエラーが起きました: ${detail}`,
      noWorker: (detail) => `イメージを読む部分を起動できませんでした: ${detail}`,
    },
  };

  const page = {
    language: document.getElementById('language'),
    input: document.getElementById('image'),
    status: document.getElementById('status'),
    problem: document.getElementById('problem'),
    result: document.getElementById('result'),
    everything: document.getElementById('everything'),
    images: document.getElementById('images'),
  };

  function preferredLanguage() {
    const preferred = navigator.languages && navigator.languages.length > 0 ? navigator.languages : [navigator.language];
    for (const tag of preferred) {
      const language = String(tag).toLowerCase().split('-')[0];
      if (language in texts) {
        return language;
      }
    }
    return 'en';
  }

  let language = preferredLanguage();
  let text = texts[language];
  const count = (n) => n.toLocaleString(language);

  // What was chosen last, and what the worker said of it so far: {id,
  // chosenAt, count, name, parts: [image and zip views in order], views:
  // Map of key to view, done, zip, problem}.
  let run = null;
  let lastId = 0;
  let madeIds = 0;

  function element(name, attributes = {}, ...children) {
    const made = document.createElement(name);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === 'className') {
        made.className = value;
      } else {
        made.setAttribute(key, value);
      }
    }
    made.append(...children);
    return made;
  }

  function hex(byte) {
    return `0x${byte.toString(16).padStart(2, '0')}`;
  }

  // The images listed: every image view of the run, in order.
  function images() {
    return run === null ? [] : [...run.views.values()].filter((view) => view.kind === 'image');
  }

  function filesToSave(view) {
    return view.listing === null ? 0
      : view.listing.disks.reduce((sum, disk) => sum + disk.files.filter((file) => file.state !== 'missing').length, 0);
  }

  // --- The live region: the start, at most a progress a second, the result.

  let statusShownAt = -Infinity;
  let statusTimer = null;

  function statusText() {
    if (run === null || run.problem !== undefined) {
      return '';
    }
    if (run.done) {
      const listed = images();
      const parts = run.parts;
      if (parts.length === 1 && parts[0].kind === 'image') {
        const view = parts[0];
        return view.problem !== null ? problemText(view) : `${summaryText(view)}; ${text.toSave(filesToSave(view))}.`;
      }
      const shown = listed.filter((view) => view.problem === null);
      const failed = listed.length - shown.length;
      return text.done(shown.length, shown.reduce((sum, view) => sum + filesToSave(view), 0)) +
        (failed > 0 ? text.notListed(failed) : '');
    }
    const progress = run.progress;
    if (progress === undefined) {
      return run.count === 1 ? text.reading(run.name) : text.readingSeveral(run.count);
    }
    const percent = progress.fraction === null ? null : Math.floor(progress.fraction * 100);
    return progress.count > 1 ? text.readingOf(progress.name, progress.index + 1, progress.count, percent)
      : percent === null ? text.reading(progress.name) : text.readingPart(progress.name, percent);
  }

  function showStatus() {
    clearTimeout(statusTimer);
    statusTimer = null;
    page.status.textContent = statusText();
    statusShownAt = performance.now();
  }

  function showProgress() {
    const wait = statusShownAt + 1000 - performance.now();
    if (wait <= 0) {
      showStatus();
    } else if (statusTimer === null) {
      statusTimer = setTimeout(showStatus, wait);
    }
  }

  // --- An image's section ------------------------------------------------

  function summaryText(view) {
    return view.listing === null ? view.name : text.summary(view.name, count(view.size), view.listing.disks.length);
  }

  function problemText(view) {
    const problem = view.problem;
    return problem.kind === 'empty' ? text.empty(view.name)
      : problem.kind === 'notD88' ? text.notD88(view.name)
        : problem.kind === 'unreadable' ? text.unreadable(view.name, problem.detail)
          : text.internal(problem.detail);
  }

  function cutsAnything(listing) {
    return listing.disks.some((disk) => disk.files.some((file) => file.state !== 'missing'));
  }

  function imageView(message) {
    const zip = message.zip === null ? null : run.views.get(message.zip);
    const id = `part-${madeIds += 1}`;
    const view = {
      kind: 'image', key: message.key, name: message.name, size: message.size, zip, listing: null,
      problem: message.problem === undefined ? null : {kind: message.problem, detail: message.detail},
      files: null, apart: false, rows: [], disks: [], unknown: [],
    };
    view.heading = element(zip === null ? 'h2' : 'h3', {id});
    view.problemText = element('p', {className: 'problem'});
    view.notes = element('ul', {className: 'notes'});
    view.section = element('section', {className: 'image', 'aria-labelledby': id, 'data-key': message.key},
      view.heading, view.problemText, view.notes);
    if (view.problem === null) {
      view.listing = JSON.parse(message.json);
      view.table = table(view);
      view.section.append(view.table);
      view.section.dataset.coreMs = String(message.timing.core);
      view.section.dataset.reads = String(message.timing.reads);
    }
    (zip === null ? page.images : zip.images).append(view.section);
    if (zip === null) {
      run.parts.push(view);
    }
    run.views.set(view.key, view);
    refreshImage(view);
    return view;
  }

  function table(view) {
    const heads = [['file', {}], ['size', {className: 'number'}], ['state', {}], ['save', {}]].map(
      ([name, attributes]) => element('th', {scope: 'col', ...attributes}));
    view.heads = heads;
    const made = element('table', {className: 'listing'},
      element('colgroup', {}, ...['file', 'size', 'state', 'save'].map((name) => element('col', {className: name}))),
      element('thead', {}, element('tr', {}, ...heads)));
    for (const disk of view.listing.disks) {
      const title = element('span', {className: 'title'});
      const name = element('span', {className: 'name'});
      const facts = element('span', {className: 'facts'});
      view.disks.push({disk, title, name, facts});
      const body = element('tbody', {}, element('tr', {
        className: 'disk', 'data-number': disk.number, 'data-kind': disk.kind, 'data-plausible': String(disk.plausible),
        'data-media': String(disk.media),
        'data-protect': String(disk.write_protect), 'data-size': disk.size, 'data-name': disk.name,
      }, element('th', {colspan: 4, scope: 'rowgroup'}, title, ' ', name, facts)));
      if (disk.kind === 'unknown') {
        const none = element('td', {colspan: 4, className: 'none'});
        view.unknown.push(none);
        body.append(element('tr', {}, none));
      }
      disk.files.forEach((file, index) => {
        const size = element('td', {className: 'number'});
        const state = element('td', {className: 'state'});
        const save = element('td', {}, file.state === 'missing' ? '—' : '');
        view.rows.push({disk, index, file, size, state, save, link: null});
        body.append(element('tr', {
          className: `file ${file.state}`, 'data-disk': disk.number, 'data-index': index, 'data-name': file.name,
          'data-size': file.size, 'data-state': file.state, 'data-readable': file.readable,
        }, element('td', {className: 'file'}, file.name), size, state, save));
      });
      made.append(body);
    }
    return made;
  }

  // The links to the files a cut writes, where "Preparing…" stood.
  function linkFiles(view, message) {
    view.files = new Map();
    for (const file of message.files) {
      const blob = new Blob([file.bytes], {type: 'application/octet-stream'});
      view.files.set(`${file.disk}/${file.index}`, URL.createObjectURL(blob));
    }
    view.apart = message.apart;
    for (const row of view.rows) {
      const url = view.files.get(`${row.disk.number}/${row.index}`);
      if (url !== undefined) {
        row.link = element('a', {href: url, download: row.file.name});
        row.save.replaceChildren(row.link);
      }
    }
    refreshImage(view);
  }

  function refreshImage(view) {
    view.heading.textContent = summaryText(view);
    view.problemText.hidden = view.problem === null;
    view.problemText.textContent = view.problem === null ? '' : problemText(view);
    const notes = [];
    const listing = view.listing;
    if (listing !== null) {
      if (listing.read_error !== null) {
        notes.push(text.readError);
      }
      for (const warning of listing.warning_details) {
        const word = text.warnings[warning.code];
        notes.push(word !== undefined ? word(warning) : text.otherWarning(warning.code));
      }
      if (view.apart) {
        notes.push(text.apart);
      }
      if (!cutsAnything(listing)) {
        notes.push(text.nothing);
      }
    }
    view.notes.replaceChildren(...notes.map((note) => element('li', {}, note)));
    view.notes.hidden = notes.length === 0;
    if (listing === null) {
      return;
    }
    ['file', 'size', 'state', 'save'].forEach((name, at) => { view.heads[at].textContent = text[name]; });
    for (const {disk, title, name, facts} of view.disks) {
      title.textContent = `${text.disk(disk.number)} · ${disk.plausible === false ? text.noDisk : text.kinds[disk.kind]}`;
      name.textContent = disk.name !== '' ? disk.name : text.noName;
      facts.textContent = [
        disk.media === null ? null : text.media(disk.media_name, hex(disk.media)),
        disk.write_protect === null ? null : text.protect(disk.write_protect, hex(disk.write_protect)),
        text.diskBytes(count(disk.size)),
      ].filter((fact) => fact !== null).join(' · ');
    }
    for (const none of view.unknown) {
      none.textContent = text.noFiles;
    }
    for (const row of view.rows) {
      const file = row.file;
      row.size.textContent = count(file.size);
      row.state.textContent = file.state === 'incomplete' ? text.incomplete(count(file.readable))
        : file.state === 'missing' ? text.missing : text.complete;
      if (row.link !== null) {
        row.link.textContent = text.saveFile;
        row.link.setAttribute('aria-label', text.saveNamed(file.name, row.disk.number, view.name));
      } else if (file.state !== 'missing') {
        row.save.textContent = text.preparing;
      }
    }
  }

  // --- A zip's section ---------------------------------------------------

  function zipView(message) {
    const id = `part-${madeIds += 1}`;
    const view = {
      kind: 'zip', key: message.key, name: message.name, size: message.size, said: null,
      heading: element('h2', {id}), notes: element('ul', {className: 'notes'}), images: element('div'),
    };
    view.section = element('section', {className: 'zip', 'aria-labelledby': id, 'data-key': message.key},
      view.heading, view.notes, view.images);
    page.images.append(view.section);
    run.parts.push(view);
    run.views.set(view.key, view);
    refreshZip(view);
    return view;
  }

  function refreshZip(view) {
    view.heading.textContent = text.zipSummary(view.name, count(view.size));
    const said = view.said;
    const notes = [];
    if (said !== null) {
      if (said.problem !== null) {
        const zip = {...said, count: said.count === undefined ? '' : count(said.count),
          size: said.size === undefined ? '' : count(said.size)};
        notes.push(text.zipProblem[said.problem](view.name, zip));
      } else if (said.images === 0) {
        notes.push(text.zipNoImage(view.name));
      } else {
        notes.push(text.zipImages(said.images));
      }
      if (said.passedOver.length > 0) {
        notes.push(text.passedOver(said.passedOver));
      }
      if (said.unpacked.length > 0) {
        notes.push(text.notUnpacked(said.unpacked.map((member) => text.unpackProblem[member.problem](member.name, member.method))));
      }
    }
    view.notes.replaceChildren(...notes.map((note) => element('li', {}, note)));
    view.notes.hidden = notes.length === 0;
    view.section.classList.toggle('refused', said !== null && said.problem !== null);
  }

  // --- Saving all --------------------------------------------------------

  function refreshEverything() {
    const giving = images().some((view) => view.listing !== null && cutsAnything(view.listing));
    if (run === null || !giving) {
      page.everything.replaceChildren();
      return;
    }
    if (run.zip === undefined) {
      page.everything.replaceChildren(text.preparing);
      return;
    }
    if (run.zipLink === null) {
      run.zipLink = element('a', {id: 'zip', className: 'button', href: run.zip, download: run.zipName});
      page.everything.replaceChildren(run.zipLink);
    }
    run.zipLink.textContent = text.saveAll(run.zipName);
  }

  // --- The whole page ----------------------------------------------------

  function showProblem() {
    const problem = run === null ? undefined : run.problem;
    page.problem.textContent = problem === undefined ? ''
      : problem.kind === 'noWorker' ? text.noWorker(problem.detail) : text.internal(problem.detail);
    page.problem.hidden = problem === undefined;
  }

  function applyLanguage() {
    text = texts[language];
    document.documentElement.lang = language;
    document.title = text.title;
    page.language.textContent = text.other;
    page.language.lang = text.otherLanguage;
    for (const holder of document.querySelectorAll('[data-text]')) {
      holder.textContent = text[holder.dataset.text];
    }
    if (run !== null) {
      for (const view of run.views.values()) {
        (view.kind === 'image' ? refreshImage : refreshZip)(view);
      }
      refreshEverything();
      showProblem();
      showStatus();
    }
  }

  function forget() {
    if (run !== null) {
      for (const view of images()) {
        for (const url of view.files ? view.files.values() : []) {
          URL.revokeObjectURL(url);
        }
      }
      if (run.zip !== undefined && run.zip !== null) {
        URL.revokeObjectURL(run.zip);
      }
    }
    page.images.replaceChildren();
    page.everything.replaceChildren();
    delete page.result.dataset.ready;
  }

  // The worker, and whether it is still at a choice. Once it is done with
  // one, the page ends it, so that what it held goes at once, and starts a
  // fresh one once the page is idle, which readies its core while the
  // reader looks at the result (starting it at once would slow the drawing
  // of that result). A new choice while it is busy ends it too: an image
  // built to be slow may keep it in one step of the core for long.
  let worker = null;
  let workerBusy = false;
  let workerProblem = null;
  let workerUrl = null;
  let workerWaits = null;
  const whenIdle = self.requestIdleCallback ? (start) => requestIdleCallback(start, {timeout: 1000})
    : (start) => setTimeout(start, 500);
  const notWhenIdle = self.cancelIdleCallback ? cancelIdleCallback : clearTimeout;

  function endWorker() {
    workerBusy = false;
    if (worker !== null) {
      worker.terminate();
      worker = null;
    }
  }

  function startWorkerWhenIdle() {
    workerWaits = whenIdle(() => {
      workerWaits = null;
      if (worker === null) {
        startWorker();
      }
    });
  }

  function startWorker() {
    if (workerWaits !== null) {
      notWhenIdle(workerWaits);
      workerWaits = null;
    }
    try {
      if (workerUrl === null) {
        const source = document.getElementById('worker').textContent;
        workerUrl = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      }
      worker = new Worker(workerUrl);
    } catch (error) {
      worker = null;
      workerProblem = String(error);
      return;
    }
    worker.addEventListener('message', (event) => received(event.data));
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      workerBusy = false;
      if (run !== null) {
        run.problem = {kind: 'noWorker', detail: event.message || 'error'};
        showProblem();
        showStatus();
      }
    });
  }

  function choose(files, chosenAt) {
    forget();
    lastId += 1;
    run = {id: lastId, chosenAt, count: files.length, name: files[0].name, parts: [], views: new Map(),
      done: false, zipLink: null};
    if (workerBusy) {
      endWorker();
    }
    if (worker === null && workerProblem === null) {
      startWorker();
    }
    if (worker === null) {
      run.problem = {kind: 'noWorker', detail: workerProblem || ''};
    } else {
      // Every choice goes to the worker, an empty file's too.
      worker.postMessage({id: lastId, files});
      workerBusy = true;
    }
    page.result.hidden = false;
    showProblem();
    showStatus();
  }

  // The time from the choice to the table on the screen: the frame that
  // shows it is drawn after requestAnimationFrame's callbacks, so a task
  // queued from one runs once it is on the screen.
  function noteShown(view) {
    const shown = run;
    requestAnimationFrame(() => setTimeout(() => {
      view.section.dataset.shownMs = String(performance.now() - shown.chosenAt);
    }, 0));
  }

  function received(message) {
    if (run === null || message.id !== run.id) {
      return;  // an earlier choice's
    }
    if (message.type === 'progress') {
      run.progress = message;
      showProgress();
    } else if (message.type === 'zip') {
      zipView(message);
    } else if (message.type === 'listing') {
      const view = imageView(message);
      if (view.problem === null) {
        noteShown(view);
      }
    } else if (message.type === 'files') {
      linkFiles(run.views.get(message.key), message);
      refreshEverything();
    } else if (message.type === 'zipDone') {
      const view = run.views.get(message.key);
      view.said = message;
      refreshZip(view);
    } else if (message.type === 'done') {
      endWorker();
      startWorkerWhenIdle();
      run.done = true;
      delete run.progress;
      run.zipName = message.zipName;
      run.zip = message.zip === null ? null : URL.createObjectURL(new Blob([message.zip], {type: 'application/zip'}));
      refreshEverything();
      showStatus();
      page.result.dataset.ready = '';
    } else if (message.type === 'problem') {
      endWorker();
      startWorkerWhenIdle();
      run.problem = {kind: message.problem, detail: message.detail};
      showProblem();
      showStatus();
    }
  }


  page.input.addEventListener('change', (event) => {
    if (page.input.files.length > 0) {
      choose(Array.from(page.input.files), event.timeStamp);
    }
  });

  // The whole page is a drop target.
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      document.body.classList.add('dragging');
    }
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) {
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('drop', (event) => {
    document.body.classList.remove('dragging');
    if (carriesFiles(event)) {
      event.preventDefault();
      if (event.dataTransfer.files.length > 0) {
        choose(Array.from(event.dataTransfer.files), event.timeStamp);
      }
    }
  });

  page.language.addEventListener('click', () => {
    language = text.otherLanguage;
    applyLanguage();
  });

  startWorker();
  if (worker === null) {
    run = {id: 0, count: 0, parts: [], views: new Map(), problem: {kind: 'noWorker', detail: workerProblem}};
    showProblem();
  }
  applyLanguage();
})();
