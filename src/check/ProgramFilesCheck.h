#pragma once

class CheckReport;
class Tfmodule;

// The files the window loads: the installation's pictures under tools/gambar, the pitch and
// tempo page CaApi.htm, and the promo folder with its pictures. Each picture is decoded, since
// a file that is there but is no picture fails the window as a missing one does.
void CheckProgramFiles(const Tfmodule& module, CheckReport& report);
