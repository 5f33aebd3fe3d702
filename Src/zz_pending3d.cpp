/*
 * Defines the members of CLayer3D and CCompositor3D with bodies that do no work: arguments are
 * ignored, the int results are 0 and the pointer results null. A caller must therefore test what
 * GetBuffer and GetCurrentBuffer return before using it.
 */
#include "Src/compositor.h"
#include "Src/layer.h"
CLayer3D::~CLayer3D() {}
int CLayer3D::Create(int, int, int, int) { return 0; }
CSprite* CLayer3D::RemoveObject(CSprite*) { return nullptr; }
int CLayer3D::MoveObject(CSprite*, CSprite*) { return 0; }
int CLayer3D::Update(CDirtyRectList*) { return 0; }
int CLayer3D::Render(CGraphic*, const RECT*, int) { return 0; }
CCompositor3D::~CCompositor3D() {}
int CCompositor3D::Create(int, int, int) { return 0; }
void CCompositor3D::Release() {}
int CCompositor3D::PresentRect(const RECT*) { return 0; }
int CCompositor3D::Present() { return 0; }
CGraphic* CCompositor3D::GetBuffer(int) { return nullptr; }
CGraphic* CCompositor3D::GetCurrentBuffer() { return nullptr; }
int CCompositor3D::SetCurrentBuffer(int) { return 0; }
void CCompositor3D::FillBuffer(int, uint32_t) {}
