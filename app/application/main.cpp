// TavrinCapture: the capture program.
#include "TavrinCaptureApp.h"

int main(int argc, char** argv) { return app::TavrinCaptureApp().run(argc, argv); }
