// The readers of each kind of workbook, for openWorkbook.
#pragma once

#include <memory>
#include <string>

#include "workbook.h"

namespace kavro::workbook {

std::unique_ptr<Workbook> openXlsx(std::unique_ptr<ZipArchive> archive, std::string& failure);
std::unique_ptr<Workbook> openOds(std::unique_ptr<ZipArchive> archive, std::string& failure);

}  // namespace kavro::workbook
