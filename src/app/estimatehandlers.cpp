// TForm1's handlers of the compression estimate, forwarding to its command (zip/ops/estimate.h) with
// the estimate dialog Form9.

#include "app/mainwindow.h"
#include "zip/ops/estimate.h"

void TForm1::Calculate2Click(QObject*) {
    tarnwick::estimateSelection(*this, *Form9);
}
void TForm1::Calculate1Click(QObject* Sender) {
    Calculate2Click(Sender);
}
