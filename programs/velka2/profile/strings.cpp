/*
 * Holds the Velka2 string table, keyed by numeric id, and builds the program's Profile from it,
 * pairing the table with the program kind, the short name "velka2", the archive key and
 * kVelka2Facts.
 */
#include "engine/core/profile.h"

namespace velka {
namespace {

// The string table of Velka2. Texts are stored exactly as shown to the player.
constexpr StringEntry kStrings[] = {
    {103, "Velka2"},
    {109, "VELKASYS"},
    {106, "名前ファイル\"%s\" の読み込みに失敗しました。"},
    {1000, "ウィンドウモードで実行できません。フルスクリーンモードに切り替えますか？"},
    {1001, "フルカラーモードで実行できません。16bitsモードで実行しますか？"},
    {1002, "16bitsモードで実行できません。フルカラーモードで実行しますか？"},
    {1003, "フルスクリーンモードで実行できません。ウィンドウモードに切り替えますか？"},
    {30000, "Direct3D の初期化に失敗しました。"},
    {30001, "ゲームの初期化に失敗しました。"},
    {30002, "Direct3D の再設定に失敗しました。"},
    {30003, "%s ファイルの初期化に失敗しました。"},
    {30004, "%s のオープンに失敗しました。"},
    {30005, "グラフィックファイル %s の読み込みに失敗しました。"},
    {30006, "%s の読み込みに失敗しました。"},
    {30007, "DirectSound の初期化に失敗しました。"},
    {30008, "コマンド実行エラー"},
    {30009, "セーブデータファイルの作成に失敗しました。"},
    {30010, "セーブデータの保存に失敗しました。"},
    {30013, "ＣＯＭライブラリーの初期化に失敗しました。"},
};

}  // namespace

// Defined in another source file; the length 32 declared here must match that definition.
extern const uint8_t kVelka2CipherKey[32];

const Profile& Velka2Profile() {
  // A function-local static is built once on the first call, with thread-safe initialization, so
  // every caller shares one Profile.
  static const Profile profile{Program::Velka2, "velka2", kStrings, kVelka2CipherKey, kVelka2Facts};
  return profile;
}

}  // namespace velka
