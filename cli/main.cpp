// quillark-cli: the command-line front end.
//
//   quillark-cli [--options PATH] [--practice] run --list LISTFILE --package PATH [--resume]
//   quillark-cli [--options PATH] [--practice] collect --mode single|list|shop --address ADDRESS
//                --list LISTFILE [--skip-known FILE...]
//   quillark-cli [--options PATH] keys add --app-key KEY        (the secret from stdin)
//   quillark-cli [--options PATH] keys list | keys remove KEY
//   quillark-cli [--options PATH] [--practice] keys test [--app-key KEY] [--offer-id ID]

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/Process.h"
#include "base/Version.h"
#include "cli/CollectCommand.h"
#include "cli/Console.h"
#include "cli/KeysCommand.h"
#include "cli/Output.h"
#include "cli/RunCommand.h"
#include "desktop/PracticeMarket.h"
#include "desktop/Settings.h"

namespace {

using cli::PrintError;

// A keys command with arguments it does not take: they are not echoed, since one may be a secret.
int RefuseExtras() {
  PrintError(
      base::Gbk("keys: 有多余的参数。App Secret 不能写在命令行上（进程列表里谁都看得到），"
                "keys add 从标准输入读取它。用法见 quillark-cli keys --help"));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is read: the key file's secrets and the key list stay out of any crash dump.
  base::KeepSecretsOutOfCrashDumps();
  cli::PrepareConsole();
  const std::vector<std::string> arguments = cli::Utf8Arguments(argc, argv);
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  CLI::App app{
      "Quillark: collect products into a list file and turn a list into an import package"};
  app.fallthrough();
  app.set_version_flag("--version", std::string("quillark-cli ") + base::kVersion);
  app.require_subcommand(1);

  std::string optionsPath = desktop::DefaultOptionsPath();
  CLI::Option* optionsOption = app.add_option(
      "--options", optionsPath,
      "options file (default: options/options.ini beside the program, else the user's own); the "
      "key file keys.ini lies beside it");
  bool practice = false;
  app.add_flag("--practice", practice,
               "practise offline: start the practice market (the bundled sandbox) for the length "
               "of the command and point every address at it; sample data only, nothing saved");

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
  collect->add_option("--address", collectArgs.address,
                      "product, category or shop address (with --practice: the sample shop when "
                      "left out)");
  collect->add_option("--list", collectArgs.listFile, "item list file")->required();
  collect
      ->add_option("--skip-known", collectArgs.knownFiles,
                   "leave out products whose offer ID is in these list files or packages")
      ->expected(1, -1);

  cli::KeysArgs keysArgs;
  CLI::App* keys = app.add_subcommand(
      "keys", "the user's own open-platform keys (app key and app secret), kept in keys.ini");
  keys->require_subcommand(1);
  CLI::App* keysAdd = keys->add_subcommand(
      "add", "add a key, or give a key that is there a new secret; the secret is read from stdin");
  keysAdd->add_option("--app-key", keysArgs.appKey, "the application key")->required();
  CLI::App* keysList = keys->add_subcommand("list", "list the keys in order, secrets masked");
  CLI::App* keysRemove = keys->add_subcommand("remove", "remove a key");
  keysRemove->add_option("key", keysArgs.appKey, "the application key")->required();
  CLI::App* keysTest = keys->add_subcommand(
      "test",
      "check each key with one signed product request (exit 0 when all are usable); with "
      "--practice the practice market's own keys, never those of keys.ini");
  keysTest->add_option("--app-key", keysArgs.appKey,
                       "check this key only (with --practice: a key of the practice market)");
  keysTest->add_option("--offer-id", keysArgs.offerId,
                       "the product the check asks for (default: a product of the practice "
                       "market; name one that exists on the marketplace)");

  try {
    app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
  } catch (const CLI::ParseError& error) {
    // Unexpected arguments of a keys command are not echoed: one may be a secret.
    if (keys->parsed() && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
      return RefuseExtras();
    }
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }

  desktop::PlainSettingsForm form;
  desktop::Settings settings;
  if (keys->parsed()) {
    keysArgs.optionsPath = optionsPath;
    if (keysAdd->parsed()) return cli::AddKeyCommand(keysArgs);
    if (keysList->parsed()) return cli::ListKeysCommand(keysArgs);
    if (keysRemove->parsed()) return cli::RemoveKeyCommand(keysArgs);
  }

  // The practice market runs for the length of the command and ends with it, also when the command
  // is killed.
  std::unique_ptr<desktop::PracticeMarket> market;
  int practicePort = 0;
  if (practice) {
    market = std::make_unique<desktop::PracticeMarket>();
    const desktop::PracticeStart started = market->Start();
    if (!started.started) {
      PrintError(started.message);
      return 1;
    }
    practicePort = started.port;
    PrintError(base::Gbk("离线练习：练习市场在 http://127.0.0.1:") + std::to_string(practicePort) +
               base::Gbk(" 上运行（只有样例数据，命令结束时关闭）。"));
  }

  if (run->parsed()) {
    runArgs.optionsPath = optionsPath;
    runArgs.optionsGiven = optionsOption->count() > 0;
    runArgs.practicePort = practicePort;
    return cli::RunPackage(runArgs);
  }
  desktop::LoadSettings(optionsPath, form, settings);
  if (practice) settings.addresses = market->Addresses(settings.addresses);
  if (keysTest->parsed()) {
    keysArgs.addresses = settings.addresses;
    keysArgs.timeoutSeconds = settings.timeoutSeconds;
    keysArgs.caFile = settings.caFile;
    keysArgs.practice = practice;
    return cli::TestKeysCommand(keysArgs);
  }
  collectArgs.addresses = settings.addresses;
  collectArgs.timeoutSeconds = settings.timeoutSeconds;
  collectArgs.caFile = settings.caFile;
  if (practice) {
    // Names of this machine (shop3.localhost, 127.0.0.1, ...) mean the practice market.
    collectArgs.address = collectArgs.address.empty()
                              ? settings.addresses.sampleShop
                              : desktop::PointAtPracticeMarket(collectArgs.address, practicePort);
    collectArgs.firstLogLine = desktop::PracticeNotice();
  }
  return cli::RunCollect(collectArgs);
}
