/*
 * Decides from the console facts whether the window belongs to this process alone, and builds the
 * text shown there: advice to run the command from a shell, followed by the full option help.
 */
#include "lone_console.h"

#include "cli_options.h"

namespace tarvilon {

bool console_closes_with_process(const ConsoleFacts& facts) {
    return facts.attached_processes == 1 && facts.input_is_console && facts.output_is_console;
}

std::string lone_console_note() {
    return "tarvilon-cli - команда для командной строки: она проверяет сайт, адрес которого\n"
           "указан после её имени. Откройте командную строку (cmd) или PowerShell в этой\n"
           "папке и запустите её там, например:\n"
           "  tarvilon-cli.exe АДРЕС_САЙТА\n"
           "Проверка в окне - программа tarvilon.exe.\n"
           "\n" +
           cli_help() + "\n";
}

}  // namespace tarvilon
