// The page: takes an image from the file input or a drop anywhere on the
// page, hands it to the worker (web/worker.js), and shows what the worker's
// core lists as a table with a link for each file and one for all of them
// as a zip. The page itself never reads the image's format: it shows the
// core's JSON listing and the bytes the core cuts.
//
// For measurements and tests, #result carries the times of the last image
// in milliseconds: data-read-ms (into the core's memory), data-core-ms (the
// core's listing), data-shown-ms (from the choice to the table on the
// screen); and data-ready once every link is in place.
'use strict';
(() => {
  const texts = {
    en: {
      other: '日本語',
      otherLanguage: 'ja',
      title: 'd88cut: the files of a D88 image',
      intro: 'Choose a D88 floppy-disk image, or drop one anywhere on this page. ' +
        'd88cut lists every disk in it and the files it cuts from the two disks it knows, ' +
        'the Program Disk and the Data Disk, for you to save one by one or all at once.',
      private: 'Nothing leaves this computer: the page reads the image here and cannot connect anywhere.',
      choose: 'Choose an image:',
      drop: 'or drop one anywhere on this page.',
      file: 'File',
      size: 'Size (bytes)',
      state: 'State',
      save: 'Save',
      reading: (name) => `Reading ${name}…`,
      readingPart: (name, percent) => `Reading ${name}… ${percent} %`,
      summary: (name, bytes, disks) => `${name}: ${bytes} bytes, ${disks === 1 ? 'one disk' : `${disks} disks`}`,
      disk: (number) => `Disk ${number}`,
      kinds: {program: 'Program Disk', data: 'Data Disk', unknown: 'a disk d88cut does not know'},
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
      saveNamed: (name) => `Save ${name}`,
      preparing: 'Preparing…',
      saveAll: (zip) => `Save all files (${zip})`,
      apart: 'Two or more disks give files of the same names. Each disk\'s files are listed under it, ' +
        'and the zip keeps them in a folder per disk (disk1/ and so on); ' +
        'a cut on the command line would keep only the last disk\'s.',
      nothing: 'No disk in this image is one d88cut knows: there is nothing to cut.',
      readError: (reason) => `The image could not be read to the end (${reason}); what was read before it is listed.`,
      empty: (name) => `${name} is empty: there is no disk in it.`,
      notD88: (name) => `${name} does not look like a D88 image: it holds no disk d88cut knows, ` +
        'and its first disk header cannot be a disk\'s. d88cut reads floppy-disk images in the D88 format.',
      unreadable: (name, detail) => `The browser could not read ${name} (${detail}). ` +
        'If it is on a removable or network drive, copy it to this computer and choose it again.',
      memory: (name, bytes) => `The browser did not give this page enough memory for ${name} (${bytes} bytes). ` +
        'Close other tabs and try again, try another browser, or use the command-line d88cut.',
      internal: (detail) => `Something went wrong inside the page: ${detail}`,
      noWorker: (detail) => `The page could not start the part that reads the image: ${detail}`,
    },
    ja: {
      other: 'English',
      otherLanguage: 'en',
      title: 'd88cut: D88イメージのファイル',
      intro: 'D88形式のフロッピーディスクイメージを選ぶか、このページのどこかにドロップしてください。' +
        'd88cutはイメージ内のすべてのディスクと、知っている2枚のディスク(Program DiskとData Disk)から' +
        '切り出すファイルを一覧にします。ファイルは1つずつでも、まとめてでも保存できます。',
      private: 'イメージはこのコンピューターの外に出ません。このページがここで読み、どこにも接続できません。',
      choose: 'イメージを選ぶ:',
      drop: 'またはこのページのどこかにドロップしてください。',
      file: 'ファイル',
      size: 'サイズ(バイト)',
      state: '状態',
      save: '保存',
      reading: (name) => `${name}を読んでいます…`,
      readingPart: (name, percent) => `${name}を読んでいます… ${percent} %`,
      summary: (name, bytes, disks) => `${name}: ${bytes}バイト、ディスク${disks}枚`,
      disk: (number) => `ディスク${number}`,
      kinds: {program: 'Program Disk', data: 'Data Disk', unknown: 'd88cutの知らないディスク'},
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
      saveNamed: (name) => `${name}を保存`,
      preparing: '準備中…',
      saveAll: (zip) => `すべてのファイルを保存(${zip})`,
      apart: '複数のディスクから同じ名前のファイルが出ます。ファイルはディスクごとに表示し、' +
        'zipではディスクごとのフォルダー(disk1/など)に分けて入れます。' +
        'コマンドラインで切り出すと、最後のディスクのものだけが残ります。',
      nothing: 'このイメージにはd88cutの知っているディスクがありません。切り出すファイルはありません。',
      readError: (reason) => `イメージを最後まで読めませんでした(${reason})。読めたところまでを表示します。`,
      empty: (name) => `${name}は空です。ディスクが入っていません。`,
      notD88: (name) => `${name}はD88イメージではないようです。d88cutの知っているディスクがなく、` +
        '最初のディスクヘッダーがディスクのものではありえません。d88cutはD88形式のフロッピーディスクイメージを読みます。',
      unreadable: (name, detail) => `ブラウザーが${name}を読めませんでした(${detail})。` +
        'リムーバブルドライブやネットワーク上のファイルなら、このコンピューターにコピーしてから選び直してください。',
      memory: (name, bytes) => `ブラウザーが${name}(${bytes}バイト)に必要なメモリーをこのページに割り当てませんでした。` +
        '他のタブを閉じてもう一度試すか、別のブラウザーかコマンドライン版のd88cutを使ってください。',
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
    summary: document.getElementById('summary'),
    notes: document.getElementById('notes'),
    everything: document.getElementById('everything'),
    listing: document.getElementById('listing'),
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

  // The image shown, or being read: what the worker said of it so far.
  let current = null;
  let lastId = 0;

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

  function zipName(name) {
    const stem = name.replace(/\.[^.]*$/, '');
    return `${stem !== '' ? stem : 'd88cut'}.zip`;
  }

  // Whether a cut writes any file of the image.
  function cutsAnything(listing) {
    return listing.disks.some((disk) => disk.files.some((file) => file.state !== 'missing'));
  }

  // The command's warning for a file that is no D88 image, as its JSON
  // listing gives it (README, "Warnings about the image").
  function saysNotD88(listing) {
    return listing.warnings.includes(`${listing.image} does not look like a D88 image`);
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
    render();
  }

  function showProblem(message) {
    page.problem.textContent = message;
    page.problem.hidden = message === '';
  }

  function diskRow(disk) {
    const facts = [
      disk.media === null ? null : text.media(disk.media_name, hex(disk.media)),
      disk.write_protect === null ? null : text.protect(disk.write_protect, hex(disk.write_protect)),
      text.diskBytes(count(disk.size)),
    ].filter((fact) => fact !== null).join(' · ');
    return element('tr', {
      className: 'disk', 'data-number': disk.number, 'data-kind': disk.kind, 'data-media': String(disk.media),
      'data-protect': String(disk.write_protect), 'data-size': disk.size, 'data-name': disk.name,
    }, element('th', {colspan: 4, scope: 'rowgroup'},
      element('span', {className: 'title'}, `${text.disk(disk.number)} · ${text.kinds[disk.kind]}`), ' ',
      element('span', {className: 'name'}, disk.name !== '' ? disk.name : text.noName),
      element('span', {className: 'facts'}, facts)));
  }

  function saveCell(disk, index, file) {
    if (file.state === 'missing') {
      return element('td', {}, '—');
    }
    const url = current.links && current.links.get(`${disk.number}/${index}`);
    if (url === undefined) {
      return element('td', {}, text.preparing);
    }
    return element('td', {}, element('a', {href: url, download: file.name, 'aria-label': text.saveNamed(file.name)},
      text.saveFile));
  }

  function fileRow(disk, index, file) {
    const state = file.state === 'incomplete' ? text.incomplete(count(file.readable))
      : file.state === 'missing' ? text.missing : text.complete;
    return element('tr', {
      className: `file ${file.state}`, 'data-disk': disk.number, 'data-index': index, 'data-name': file.name,
      'data-size': file.size, 'data-state': file.state, 'data-readable': file.readable,
    },
    element('td', {className: 'file'}, file.name),
    element('td', {className: 'number'}, count(file.size)),
    element('td', {className: 'state'}, state),
    saveCell(disk, index, file));
  }

  function renderTable(listing) {
    for (const old of page.listing.querySelectorAll('tbody')) {
      old.remove();
    }
    for (const disk of listing.disks) {
      const body = element('tbody', {}, diskRow(disk));
      if (disk.kind === 'unknown') {
        body.append(element('tr', {}, element('td', {colspan: 4, className: 'none'}, text.noFiles)));
      }
      disk.files.forEach((file, index) => body.append(fileRow(disk, index, file)));
      page.listing.append(body);
    }
  }

  function renderNotes(listing) {
    const notes = [];
    if (listing.read_error !== null) {
      notes.push(text.readError(listing.read_error));
    }
    notes.push(...listing.warnings);
    if (current.apart) {
      notes.push(text.apart);
    }
    if (!cutsAnything(listing)) {
      notes.push(text.nothing);
    }
    page.notes.replaceChildren(...notes.map((note) => element('li', {}, note)));
  }

  function renderEverything(listing) {
    if (!cutsAnything(listing)) {
      page.everything.replaceChildren();
    } else if (current.zip === undefined) {
      page.everything.replaceChildren(text.preparing);
    } else {
      const name = zipName(current.name);
      page.everything.replaceChildren(element('a', {id: 'zip', className: 'button', href: current.zip, download: name},
        text.saveAll(name)));
    }
  }

  function render() {
    if (current === null) {
      return;
    }
    if (current.progress !== undefined) {
      page.status.textContent = text.readingPart(current.name, Math.floor(current.progress * 100));
    } else {
      page.status.textContent = current.listing === undefined && current.problem === undefined
        ? text.reading(current.name) : '';
    }
    const problem = current.problem;
    showProblem(problem === undefined ? ''
      : problem.kind === 'empty' ? text.empty(current.name)
        : problem.kind === 'notD88' ? text.notD88(current.name)
          : problem.kind === 'unreadable' ? text.unreadable(current.name, problem.detail)
            : problem.kind === 'memory' ? text.memory(current.name, count(current.size))
              : problem.kind === 'noWorker' ? text.noWorker(problem.detail)
                : text.internal(problem.detail));
    const listing = problem === undefined ? current.listing : undefined;
    page.result.hidden = listing === undefined;
    if (listing === undefined) {
      return;
    }
    page.summary.textContent = text.summary(current.name, count(current.size), listing.disks.length);
    renderNotes(listing);
    renderEverything(listing);
    renderTable(listing);
  }

  function forget() {
    if (current !== null) {
      for (const url of current.links ? current.links.values() : []) {
        URL.revokeObjectURL(url);
      }
      if (current.zip !== undefined) {
        URL.revokeObjectURL(current.zip);
      }
    }
    delete page.result.dataset.ready;
  }

  let worker = null;
  try {
    const source = document.getElementById('worker').textContent;
    worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  } catch (error) {
    current = {name: '', problem: {kind: 'noWorker', detail: String(error)}};
  }

  function choose(file, chosenAt) {
    forget();
    lastId += 1;
    current = {id: lastId, name: file.name, size: file.size, chosenAt};
    if (file.size === 0) {
      current.problem = {kind: 'empty'};
    } else if (worker === null) {
      current.problem = {kind: 'noWorker', detail: ''};
    } else {
      worker.postMessage({id: lastId, file});
    }
    render();
  }

  // The time from the choice to the table on the screen: the frame that
  // shows it is drawn after requestAnimationFrame's callbacks, so a task
  // queued from one runs once it is on the screen.
  function noteShown(shown) {
    requestAnimationFrame(() => setTimeout(() => {
      if (current === shown) {
        page.result.dataset.shownMs = String(performance.now() - shown.chosenAt);
      }
    }, 0));
  }

  function received(message) {
    if (current === null || message.id !== current.id) {
      return;  // an earlier image's
    }
    if (message.type === 'progress') {
      current.progress = message.done / message.total;
      render();
    } else if (message.type === 'problem') {
      current.problem = {kind: message.problem, detail: message.detail};
      delete current.progress;
      render();
    } else if (message.type === 'listing') {
      delete current.progress;
      let listing;
      try {
        listing = JSON.parse(message.json);
      } catch (error) {
        current.problem = {kind: 'internal', detail: message.errors || String(error)};
        render();
        return;
      }
      current.listing = listing;
      if (saysNotD88(listing)) {
        current.problem = {kind: 'notD88'};
      }
      page.result.dataset.readMs = String(message.timing.read);
      page.result.dataset.coreMs = String(message.timing.core);
      delete page.result.dataset.shownMs;
      render();
      noteShown(current);
    } else if (message.type === 'files') {
      current.links = new Map();
      for (const file of message.files) {
        const blob = new Blob([file.bytes], {type: 'application/octet-stream'});
        current.links.set(`${file.disk}/${file.index}`, URL.createObjectURL(blob));
      }
      current.apart = message.apart;
      current.zip = URL.createObjectURL(new Blob([message.zip], {type: 'application/zip'}));
      render();
      page.result.dataset.ready = '';
    }
  }

  if (worker !== null) {
    worker.addEventListener('message', (event) => received(event.data));
    worker.addEventListener('error', (event) => {
      event.preventDefault();
      forget();
      current = {id: lastId, name: current ? current.name : '',
        problem: {kind: 'noWorker', detail: event.message || 'error'}};
      render();
    });
  }

  page.input.addEventListener('change', (event) => {
    if (page.input.files.length > 0) {
      choose(page.input.files[0], event.timeStamp);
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
        choose(event.dataTransfer.files[0], event.timeStamp);
      }
    }
  });

  page.language.addEventListener('click', () => {
    language = text.otherLanguage;
    applyLanguage();
  });

  applyLanguage();
})();
