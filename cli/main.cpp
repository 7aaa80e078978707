// quillark-cli: the command-line front end.
//
//   quillark-cli [--options PATH] run --list LISTFILE --package PATH [--resume]
//   quillark-cli [--options PATH] collect --mode single|list|shop --address ADDRESS --list LISTFILE
//                [--skip-known FILE...]

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/CollectCommand.h"
#include "cli/Console.h"
#include "cli/RunCommand.h"
#include "desktop/Settings.h"

int main(int argc, char** argv) {
  cli::PrepareConsole();
  const std::vector<std::string> arguments = cli::Utf8Arguments(argc, argv);
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  CLI::App app{
      "Quillark: collect products into a list file and turn a list into an import package"};
  app.fallthrough();
  app.require_subcommand(1);

  std::string optionsPath = desktop::DefaultOptionsPath();
  app.add_option("--options", optionsPath,
                 "options file (default: options/options.ini beside the program)");

  cli::RunArgs runArgs;
  CLI::App* run =
      app.add_subcommand("run", "write the import package for the items of a list file");
  run->add_option("--list", runArgs.listFile, "item list file")->required();
  run->add_option("--package", runArgs.packagePath,
                  "package file to write; its pictures go into a folder of the same name beside it")
      ->required();
  run->add_flag("--resume", runArgs.resume,
                "continue the unfinished run recorded in the package's journal (PATH.journal)");

  cli::CollectArgs collectArgs;
  CLI::App* collect =
      app.add_subcommand("collect", "collect products into a list file (added to what it holds)");
  collect->add_option("--mode", collectArgs.mode, "single, list or shop")
      ->required()
      ->check(CLI::IsMember({"single", "list", "shop"}));
  collect->add_option("--address", collectArgs.address, "product, category or shop address")
      ->required();
  collect->add_option("--list", collectArgs.listFile, "item list file")->required();
  collect
      ->add_option("--skip-known", collectArgs.knownFiles,
                   "leave out products whose offer ID is in these list files or packages")
      ->expected(1, -1);

  try {
    app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }

  if (run->parsed()) {
    runArgs.optionsPath = optionsPath;
    return cli::RunPackage(runArgs);
  }
  desktop::PlainSettingsForm form;
  desktop::Settings settings;
  desktop::LoadSettings(optionsPath, form, settings);
  collectArgs.addresses = settings.addresses;
  collectArgs.timeoutSeconds = settings.timeoutSeconds;
  return cli::RunCollect(collectArgs);
}
