#pragma once
// Puts every device editor into the program's dispatch. The program calls it once at its start.
namespace editors {

void RegisterAll();

} // namespace editors
