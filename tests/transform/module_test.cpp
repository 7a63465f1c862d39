// SPDX-License-Identifier: BSD-2-Clause
// The module as an in-process server: class object, class factory, object
// count, registration, type library and dispatch interface, settings.
#include <cwchar>

#include "platform/registry.h"
#include "tests/transform/host_fixture.h"
#include "transform/itmf_dec_xwav.h"
#include "transform/registration.h"

namespace txw2::test {
namespace {

// Calls the module's entry points and COM objects as a host would and checks what they leave
// behind: the unload answer for live objects, the registry for registration, the attribute store
// for settings. The module and the registry are shared by the whole process, so the fixture resets
// the registry before each test. The unload checks also need every transform released and every
// server lock undone, or a later test would see S_FALSE.
const char* kClassKey = "HKCR\\CLSID\\{E2B7DFA1-38C5-11D5-91F6-00104BDB8FF9}";
const char* kTypeLibKey = "HKCR\\TypeLib\\{E2B7DFA2-38C5-11D5-91F6-00104BDB8FF9}";
const char* kInterfaceKey = "HKCR\\Interface\\{E2B7DFA3-38C5-11D5-91F6-00104BDB8FF9}";

// A failed read gives a marker text instead of an error, so a comparison fails with a message that
// shows the value was absent.
std::string Text(const std::string& key, const std::string& name = "") {
  platform::RegistryValue value;
  return platform::RegistryGetValue(key, name, &value) ? value.Text() : "<missing>";
}

// Gives 1 only if this decoder is the sole match for TXW2 in and RGB24 out, and 0 for no match.
// Anything else, such as two matches or one foreign class, gives 99, which fails both expected
// counts.
UINT32 RegisteredTransforms() {
  MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_TXW2};
  MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_RGB24};
  CLSID* ids = nullptr;
  UINT32 count = 0;
  EXPECT_EQ(MFTEnum(MFT_CATEGORY_VIDEO_DECODER, 0, &input, &output, nullptr, &ids, &count), S_OK);
  // The count is tested first, so the array is not indexed when nothing was found, and the result
  // is taken before the array is freed.
  bool ours = count == 1 && ids[0] == CLSID_TMFDecXWAV;
  CoTaskMemFree(ids);
  return ours ? 1 : count == 0 ? 0 : 99;
}

class ModuleTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the entry points are not called
  // through null pointers. The result of unregistering is ignored because there may be nothing to
  // remove; the clear then takes what other tests wrote, such as the settings value.
  void SetUp() override {
    ASSERT_NE(TheModule().handle, nullptr) << dlerror();
    TheModule().unregisterServer();
    platform::RegistryClear();
  }
};

TEST_F(ModuleTest, ClassObjectOfAnotherClassIsRefused) {
  // It starts non-null so that the null check below proves the refused call cleared it.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(TheModule().getClassObject(IID_IMFTransform, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(TheModule().getClassObject(CLSID_TMFDecXWAV, IID_IClassFactory, nullptr), E_POINTER);
  // The class is right this time, but its class object is a factory and does not answer for the
  // transform's interface.
  EXPECT_EQ(TheModule().getClassObject(CLSID_TMFDecXWAV, IID_IMFTransform, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK) << "no factory and no object left behind";
}

TEST_F(ModuleTest, FactoryRefusesAggregationAndUnknownInterfaces) {
  auto factory = ClassFactory();
  ASSERT_TRUE(factory);
  ComRef<IUnknown> unknown;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Receive())), S_OK);
  EXPECT_EQ(factory->QueryInterface(IID_IMFTransform, reinterpret_cast<void**>(unknown.Receive())), E_NOINTERFACE);
  EXPECT_EQ(unknown.Get(), nullptr);

  IUnknown* outer = factory.Get();  // any object will do as the outer one
  void* object = nullptr;
  // With an outer object the interface decides the error: IUnknown, the one COM allows for
  // aggregation, reaches the aggregation refusal, while another interface is turned down as such.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IMFTransform, &object), E_NOINTERFACE);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMFTransform, nullptr), E_POINTER);
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK);
  // Without an outer object the refusal comes from the query for an interface the transform lacks.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK) << "the object of a failed query is gone";
}

TEST_F(ModuleTest, ObjectsAndServerLocksKeepTheModule) {
  auto factory = ClassFactory();
  ASSERT_TRUE(factory);
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK) << "factories do not count";
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(TheModule().canUnloadNow(), S_FALSE);
  // Each lock needs its unlock; one left over would keep the answer at S_FALSE.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK);

  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  // The factory that made the transform is already released, so the object alone holds the module.
  EXPECT_EQ(TheModule().canUnloadNow(), S_FALSE);
  ComRef<IUnknown> same;
  EXPECT_EQ(transform->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(same.Receive())), S_OK);
  // This asks for more than COM identity: IUnknown must have the same address as IMFTransform, so
  // handing it out through another base class would fail.
  EXPECT_EQ(static_cast<void*>(same.Get()), static_cast<void*>(transform.Get()));
  void* nothing = reinterpret_cast<void*>(1);
  EXPECT_EQ(transform->QueryInterface(IID_IClassFactory, &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
  EXPECT_EQ(transform->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Both references have to go, since either one keeps the object alive and the answer at S_FALSE.
  same.Reset();
  transform.Reset();
  EXPECT_EQ(TheModule().canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, UnregisteringWhenNothingIsRegistered) {
  EXPECT_EQ(TheModule().unregisterServer(), S_OK);
  // The repeat shows that finding nothing to remove counts as success every time.
  EXPECT_EQ(TheModule().unregisterServer(), S_OK);
  EXPECT_EQ(platform::RegistryOpenHandles(), 0);
}

TEST_F(ModuleTest, RegistrationWritesAndRemovesItsEntries) {
  ASSERT_EQ(TheModule().registerServer(), S_OK);
  EXPECT_EQ(Text(kClassKey), "TAVO MF XWAV Decoder");
  Dl_info info{};
  // The expected path is taken from the loaded module itself, so it matches the file the loader
  // really used. Unlike an HRESULT, a zero from dladdr means failure.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(TheModule().canUnloadNow), &info), 0);
  EXPECT_EQ(Text(std::string(kClassKey) + "\\InprocServer32"), info.dli_fname);
  EXPECT_EQ(Text(std::string(kClassKey) + "\\InprocServer32", "ThreadingModel"), "Both");
  EXPECT_EQ(RegisteredTransforms(), 1u);
  LPWSTR name = nullptr;
  ASSERT_EQ(MFTGetInfo(CLSID_TMFDecXWAV, &name, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"TAVO MF XWAV Decoder");
  CoTaskMemFree(name);
  EXPECT_EQ(Text(std::string(kTypeLibKey) + "\\1.0"), "TAVO MF XWAV Decoder Library");
  // The path goes version, locale, platform, and the value is the module's own file, so the type
  // library is looked for inside the module.
  EXPECT_EQ(Text(std::string(kTypeLibKey) + "\\1.0\\0\\win32"), info.dli_fname);
  EXPECT_EQ(Text(kInterfaceKey), "ITMFDecXWAV");
  EXPECT_EQ(platform::RegistryOpenHandles(), 0) << "every key is closed";

  ASSERT_EQ(TheModule().unregisterServer(), S_OK);
  EXPECT_FALSE(platform::RegistryHasKey(kClassKey));
  EXPECT_FALSE(platform::RegistryHasKey(kTypeLibKey));
  EXPECT_FALSE(platform::RegistryHasKey(kInterfaceKey));
  EXPECT_EQ(RegisteredTransforms(), 0u);
}

TEST_F(ModuleTest, DispatchInterfaceIsServedFromTheTypeLibrary) {
  // SetUp has emptied the registry, and the type library's path is among the entries registration
  // writes.
  ASSERT_EQ(TheModule().registerServer(), S_OK);
  auto transform = CreateTransform();
  ASSERT_TRUE(transform);
  ComRef<IDispatch> dispatch;
  ASSERT_EQ(transform->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive())), S_OK);
  ComRef<ITMFDecXWAV> dual;
  ASSERT_EQ(transform->QueryInterface(IID_ITMFDecXWAV, reinterpret_cast<void**>(dual.Receive())), S_OK);
  // The dual interface derives from IDispatch, so both queries must lead to one pointer; a second
  // IDispatch base would show as another address.
  EXPECT_EQ(static_cast<IDispatch*>(dual.Get()), dispatch.Get());

  UINT count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  ComRef<ITypeInfo> info;
  // With a count of 1 only index 0 is valid, and 1 is the first one past the end.
  EXPECT_EQ(dispatch->GetTypeInfo(1, 0, info.Receive()), DISP_E_BADINDEX);
  ASSERT_EQ(dispatch->GetTypeInfo(0, 0, info.Receive()), S_OK);
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(attributes->guid, IID_ITMFDecXWAV);
  EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FNONEXTENSIBLE);
  EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
  // The attributes belong to the type information and go back to it, so they are not read after
  // this.
  info->ReleaseTypeAttr(attributes);
  BSTR name = nullptr, help = nullptr;
  // MEMBERID_NIL asks for the name and help text of the interface itself. Both strings are the
  // caller's to free.
  ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
  EXPECT_STREQ(name, L"ITMFDecXWAV");
  EXPECT_STREQ(help, L"TAVO MF XWAV Decoder Interface");
  SysFreeString(name);
  SysFreeString(help);

  // No members of its own: names are unknown, invocations find nothing.
  wchar_t method[] = L"Decode";
  LPOLESTR names[] = {method};
  // DISPID_UNKNOWN is -1, so starting at 0 shows that the failed lookup wrote the id.
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(dispatch->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // The type information is loaded once and shared by the objects.
  auto other = CreateTransform();
  ComRef<IDispatch> otherDispatch;
  ASSERT_EQ(other->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(otherDispatch.Receive())), S_OK);
  ComRef<ITypeInfo> otherInfo;
  ASSERT_EQ(otherDispatch->GetTypeInfo(0, 0, otherInfo.Receive()), S_OK);
  // The first reference is still held here, so equal pointers mean one shared object and not a
  // reused address.
  EXPECT_EQ(otherInfo.Get(), info.Get());
}

// An attribute blob holding one thread count, as MFGetAttributesAsBlob writes it.
std::vector<BYTE> ThreadCountBlob(UINT32 count) {
  ComRef<IMFAttributes> settings;
  EXPECT_EQ(MFCreateAttributes(settings.Receive(), 1), S_OK);
  // A plain attribute store takes any count, which lets the tests build blobs with values the
  // transform refuses.
  EXPECT_EQ(settings->SetUINT32(kDecNumWorkerThreads, count), S_OK);
  UINT32 size = 0;
  EXPECT_EQ(MFGetAttributesAsBlobSize(settings.Get(), &size), S_OK);
  std::vector<BYTE> blob(size);
  EXPECT_EQ(MFGetAttributesAsBlob(settings.Get(), blob.data(), size), S_OK);
  return blob;
}

// The settings value is read on construction and its key is closed. A value
// that is not a well-formed attribute blob changes nothing; a blob's items
// land in the attribute store, where the transform reads its settings. A
// thread count beyond the ceiling (or 0) is dropped: the default stays.
TEST_F(ModuleTest, SettingsValueLoadsIntoTheAttributeStore) {
  // The key stays open through the loop, so the handle check compares with the number before
  // construction instead of with zero.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const BYTE text[] = "not a blob";
  const BYTE cut[] = {1, 0, 0, 0, 9, 9};  // one item, then cut off
  // The table below keeps raw pointers into these vectors, so they have to live as long as the
  // loop.
  const std::vector<BYTE> blob = ThreadCountBlob(3), huge = ThreadCountBlob(100000),
                          largest = ThreadCountBlob(0x7FFFFFFF), zero = ThreadCountBlob(0);
  auto size = [](const std::vector<BYTE>& bytes) { return static_cast<DWORD>(bytes.size()); };
  // `items` is the number of attributes expected in the store. The count of 3 fits on any machine,
  // as the ceiling is four per processor and so at least 4.
  const struct {
    DWORD type;
    const BYTE* data;
    DWORD size;
    UINT32 items;
  } values[] = {{REG_SZ, text, sizeof text, 0},
                {REG_BINARY, cut, sizeof cut, 0},
                {REG_BINARY, blob.data(), size(blob), 1},
                {REG_BINARY, huge.data(), size(huge), 0},
                {REG_BINARY, largest.data(), size(largest), 0},
                {REG_BINARY, zero.data(), size(zero), 0}};
  for (const auto& value : values) {
    ASSERT_EQ(RegSetValueExA(key, kSettingsValue, 0, value.type, value.data, value.size), ERROR_SUCCESS);
    int handles = platform::RegistryOpenHandles();
    // Each value needs a new transform because settings are read on construction. Setting both
    // types as well shows that a refused value does not keep the transform from being used.
    auto transform = NegotiatedTransform();
    ASSERT_TRUE(transform);
    EXPECT_EQ(platform::RegistryOpenHandles(), handles);
    ComRef<IMFAttributes> store;
    ASSERT_EQ(transform->GetAttributes(store.Receive()), S_OK);
    // No row expects 99, so a call that left the count unwritten would fail the comparison.
    UINT32 items = 99;
    EXPECT_EQ(store->GetCount(&items), S_OK);
    EXPECT_EQ(items, value.items);
  }
  // This closes the handle but leaves the last value stored, until the clear in the next SetUp.
  RegCloseKey(key);
}

}  // namespace
}  // namespace txw2::test
