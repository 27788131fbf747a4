// A shared library that loads but exports none of the plug-in's entries.
extern "C" int NotAPluginAnswer() { return 42; }
