// Pictures of the plug-in's insurance forms: kelohost render NAME OUT.png
// for the names below loads the libKeloPlug.so built beside kelohost and
// drives it with a built-in script (HostScript.h) that shows the form and
// pictures it, over a host database in memory and a centre database of
// its own in the system's temporary folder (so kelohost's own are left
// alone):
//   ybcard             the card display of the demo person in the reader
//   ybreback           the settled-bill look-up with a bill number typed
//   payinfo-cond       the download conditions of a person's list ("46")
//   payinfo-cond-q99a  the conditions of a centre's summary ("Q99A")
//   payinfo            a person's list ("46") read from a demo list file
//   retailbillprint    the retail bill number prompt with a number typed
#pragma once

#include <ostream>
#include <string>
#include <vector>

const std::vector<std::string>& InsuranceRenderNames();
bool IsInsuranceRender(const std::string& name);
// Runs the named picture's script against library; true when the picture
// was written (failures go to err).
bool RenderInsuranceForm(const std::string& name, const std::string& outPng, const std::string& library,
                         std::ostream& out, std::ostream& err);
// The built-in script of a picture (UTF-8), the picture written to outPng,
// its list file (payinfo) at listFile.
std::string InsuranceRenderScript(const std::string& name, const std::string& outPng, const std::string& listFile);
