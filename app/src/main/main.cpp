#include "main/run_app.h"

int main(int argc, char** argv) { return tavimor::run_app(argc, argv); }
