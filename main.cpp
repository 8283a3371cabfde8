#include "app_startup.h"

int main(int argc, char* argv[]) { return tarvilon::run_app(argc, argv); }
