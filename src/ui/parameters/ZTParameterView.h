#pragma once

#include "v/core/events/v_Event.h"
#include "v/core/events/v_Link.h"
#include "v/gui/views/v_GUIView.h"

#include <cstdint>
#include <string>

class ZTParameter;

namespace v {
class GUITextField;
}

// Base of every parameter editor: a column of rows that starts with the "Variable" row (the uniform's
// type and its renamable name) and follows the parameter's three change events through UpdateValue,
// UpdateLists and UpdateInfo, which the kinds override. The parameter is held by a weak link; the
// parameter's owner destroys the views before the parameter. Main thread only.
class ZTParameterView : public v::GUIView {
public:
    explicit ZTParameterView(ZTParameter* parameter);
    ~ZTParameterView() override;

    virtual bool UpdateValue(void* sender, v::VoidEventArg& arg);
    virtual bool UpdateLists(void* sender, v::VoidEventArg& arg);
    virtual bool UpdateInfo(void* sender, v::VoidEventArg& arg);
    bool OnVariableNameCommitted(void* sender, v::VoidEventArg& arg);

    // Fixed English names; empty for NONE and unknown types.
    static std::string GetUniformTypeName(int32_t type);

    ZTParameter* GetParameter() const { return mParameter.Get(); }
    v::GUITextField* GetVariableNameField() const { return mVariableNameField; }
    v::GUITextField* GetTypeField() const { return mTypeField; }

protected:
    v::Link<ZTParameter> mParameter;
    // Children of the info row.
    v::GUITextField* mVariableNameField = nullptr;
    v::GUITextField* mTypeField = nullptr;

private:
    void BindParameter(bool bind);
};

// Sets the texts of a row's "value" and "value2" fields; a missing row or field is skipped.
void ZTSetRowTextPair(v::GUIView* view, const std::string& row, const std::string& first, const std::string& second);

// Sets the texts of a row's "value" and "value2" labels; a missing row or label is skipped.
void ZTSetRowLabelPair(v::GUIView* view, const std::string& row, const std::string& first, const std::string& second);
// Sets the text of a row's "value" label; a missing row or label is skipped.
void ZTSetRowValueLabel(v::GUIView* view, const std::string& row, const std::string& text);

// A new view (one reference for the caller) made for the parameter's kind, else for its uniform type.
ZTParameterView* ZTCreateParameterView(ZTParameter* parameter);
