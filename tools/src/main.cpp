// outline2d: the library's whole pipeline from files, with pictures.
#include "cli.h"

int main(int argc, char** argv) {
  return outline2d::tool::RunCommandLine(argc, argv);
}
