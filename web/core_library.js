// What the core (the command compiled to WebAssembly) imports from the
// worker that runs it: the image's bytes, which the worker holds
// (platform/host_web.cpp), and the files a cut gives (main/main_web.cpp).
// emcc links it in with --js-library.
mergeInto(LibraryManager.library, {
  d88cut_read_image: function (position, out, length) {
    return Module['readImage'](position, out >>> 0, length);
  },
  d88cut_take_file: function (disk, index, bytes, size) {
    Module['takeFile'](disk, index, bytes >>> 0, size);
  },
});
