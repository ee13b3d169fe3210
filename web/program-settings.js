// Put before a reader's program's own JavaScript (cmake/web-program.cmake,
// --pre-js), inside its module: the program runs in its own folder,
// /@PROGRAM_NAME@, where its data folder is embedded, and argv[0] names
// it there, so that the files it looks for beside argv[0], beside its
// executable (allegro.cfg too) or in its working directory are found.
Module.thisProgram = Module.thisProgram || "/@PROGRAM_NAME@/@PROGRAM_NAME@";
Module.preRun = [].concat(Module.preRun || [], [() => {
  if (!FS.analyzePath("/@PROGRAM_NAME@").exists)
    FS.mkdir("/@PROGRAM_NAME@");
  FS.chdir("/@PROGRAM_NAME@");
}]);
