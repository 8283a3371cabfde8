#pragma once

// libxlsxwriter tells its own failures on the standard error stream ("[ERROR][...packager.c:N]:
// ..."), in English and besides the message the report gives. While one of these lives, what
// is written there goes nowhere; the stream is back as it was afterwards. One at a time, on the
// thread that writes the report.
namespace tarvilon {

class WriterQuiet {
  public:
    WriterQuiet();
    ~WriterQuiet();
    WriterQuiet(const WriterQuiet&) = delete;
    WriterQuiet& operator=(const WriterQuiet&) = delete;

  private:
    int _saved = -1;  // the stream's own descriptor, while it points elsewhere
};

}  // namespace tarvilon
