/*
 * Implements CInteraction, a functional form with its own id, parameters and a set of options that
 * several interactions may share. Every constructor rejects a null form before anything else is
 * built, and a copy always gets its own copy of the options. Indexed accessors go through
 * CheckIndex. The setters check, in order, the index, that the option is enabled and, for
 * integers, the validator; only then does OwnOptions unshare the set, and the form does the change
 * across all the lists. The writers pass the current lists to the form.
 */
#include "qorff/Interaction.h"

#include <sstream>

#include <boost/make_shared.hpp>

#include "kelv/kelv.h"

namespace {

// Returns its argument, so it can check the form inside the initializer lists.
const boost::shared_ptr<CFunctionalForm>& Checked(const boost::shared_ptr<CFunctionalForm>& form)
{
    if (!form)
        throw KelvResult(E_POINTER, "An interaction needs a functional form.");
    return form;
}

// Example message: "The parameter index 5 is out of range (3 present)."
template <class List>
void CheckIndex(const List& list, unsigned index, const char* what)
{
    if (index >= list.size()) {
        std::ostringstream message;
        message << "The " << what << " index " << index << " is out of range (" << list.size() << " present).";
        throw KelvResult(E_UNEXPECTED, message.str());
    }
}

// Used when a form's setter returns false; the message names the form by its keyword.
[[noreturn]] void ThrowRefused(const CFunctionalForm& form, const char* what, unsigned index)
{
    std::ostringstream message;
    message << "The functional form \"" << form.GetKeyword() << "\" has no " << what << " at index " << index << ".";
    throw KelvResult(E_UNEXPECTED, message.str());
}

// Called before OwnOptions, so a change refused here never unshares the set.
template <class Option>
void CheckEnabled(const Option& option)
{
    if (!option.IsEnabled())
        throw KelvResult(E_UNEXPECTED, "The option \"" + option.GetName() + "\" is disabled and cannot be changed.");
}

}  // namespace

CInteraction::CInteraction(const boost::shared_ptr<CFunctionalForm>& form)
    : m_form(Checked(form)), m_options(boost::make_shared<Options>())
{
    // The set was just made by make_shared, so it is unique and the form's Init calls fill this
    // interaction's own lists.
    m_form->Init(m_options->booleans);
    m_form->Init(m_options->integers);
    m_form->Init(m_options->doubles);
    m_form->Init(m_parameters);
}

// The set is built from copies of the given lists, so it is shared with no other interaction.
CInteraction::CInteraction(const boost::shared_ptr<CFunctionalForm>& form, const std::vector<CParameter>& parameters,
                           const std::vector<CBooleanOption>& booleans, const std::vector<CIntegerOption>& integers,
                           const std::vector<CDoubleOption>& doubles)
    : m_form(Checked(form)), m_parameters(parameters),
      m_options(boost::make_shared<Options>(Options{booleans, integers, doubles}))
{
}

// The set is kept as given and may be shared, which is why every change goes through OwnOptions.
CInteraction::CInteraction(const boost::shared_ptr<CFunctionalForm>& form, const std::vector<CParameter>& parameters,
                           const OptionsPtr& options)
    : m_form(Checked(form)), m_parameters(parameters), m_options(options)
{
    if (!m_options)
        throw KelvResult(E_POINTER, "An interaction needs a set of options.");
}

// The options are copied rather than shared, so SharesOptionsWith is false between a copy and its
// original.
CInteraction::CInteraction(const CInteraction& other)
    : m_form(other.m_form), m_id(other.m_id), m_parameters(other.m_parameters),
      m_options(boost::make_shared<Options>(*other.m_options))
{
}

CInteraction& CInteraction::operator=(const CInteraction& other)
{
    if (this != &other) {
        // The options are copied before any member is assigned, so if the copy throws, this
        // interaction is left unchanged.
        OptionsPtr options = boost::make_shared<Options>(*other.m_options);
        m_parameters = other.m_parameters;
        m_form = other.m_form;
        m_id = other.m_id;
        m_options = options;
    }
    return *this;
}

CInteraction::~CInteraction() = default;

CInteraction::Options& CInteraction::OwnOptions()
{
    // unique() is true when no other pointer holds the set; only then is it changed in place.
    if (!m_options.unique())
        m_options = boost::make_shared<Options>(*m_options);
    return *m_options;
}

CParameter& CInteraction::GetParameter(unsigned index)
{
    CheckIndex(m_parameters, index, "parameter");
    return m_parameters[index];
}

const CParameter& CInteraction::GetParameter(unsigned index) const
{
    CheckIndex(m_parameters, index, "parameter");
    return m_parameters[index];
}

bool CInteraction::GetBooleanOptionValue(unsigned index) const
{
    CheckIndex(m_options->booleans, index, "boolean option");
    return m_options->booleans[index].GetValue();
}

void CInteraction::SetBooleanOptionValue(unsigned index, bool value)
{
    CheckIndex(m_options->booleans, index, "boolean option");
    CheckEnabled(m_options->booleans[index]);
    Options& options = OwnOptions();
    // The form gets the integers, booleans and parameters so that a change can carry over to the
    // others. The set is already unshared when the form refuses.
    if (!m_form->SetBooleanOption(static_cast<int>(index), value, options.integers, options.booleans, m_parameters))
        ThrowRefused(*m_form, "boolean option", index);
}

const std::string& CInteraction::GetBooleanOptionName(unsigned index) const
{
    CheckIndex(m_options->booleans, index, "boolean option");
    return m_options->booleans[index].GetName();
}

bool CInteraction::GetBooleanOptionEnabled(unsigned index) const
{
    CheckIndex(m_options->booleans, index, "boolean option");
    return m_options->booleans[index].IsEnabled();
}

int CInteraction::GetIntegerOptionValue(unsigned index) const
{
    CheckIndex(m_options->integers, index, "integer option");
    return m_options->integers[index].GetValue();
}

void CInteraction::SetIntegerOptionValue(unsigned index, int value)
{
    CheckIndex(m_options->integers, index, "integer option");
    CheckEnabled(m_options->integers[index]);
    // The validator decides before the form touches anything.
    m_options->integers[index].Validate(value);
    // Unsharing comes after the validator, so a refused value leaves the set shared as it was.
    Options& options = OwnOptions();
    if (!m_form->SetIntegerOption(static_cast<int>(index), value, options.integers, options.booleans, m_parameters))
        ThrowRefused(*m_form, "integer option", index);
}

const std::string& CInteraction::GetIntegerOptionName(unsigned index) const
{
    CheckIndex(m_options->integers, index, "integer option");
    return m_options->integers[index].GetName();
}

bool CInteraction::GetIntegerOptionEnabled(unsigned index) const
{
    CheckIndex(m_options->integers, index, "integer option");
    return m_options->integers[index].IsEnabled();
}

double CInteraction::GetDoubleOptionValue(unsigned index) const
{
    CheckIndex(m_options->doubles, index, "double option");
    return m_options->doubles[index].GetValue();
}

void CInteraction::SetDoubleOptionValue(unsigned index, double value)
{
    CheckIndex(m_options->doubles, index, "double option");
    CheckEnabled(m_options->doubles[index]);
    Options& options = OwnOptions();
    // Only the double setter also hands the form the doubles.
    if (!m_form->SetDoubleOption(static_cast<int>(index), value, options.integers, options.booleans, options.doubles,
                                 m_parameters))
        ThrowRefused(*m_form, "double option", index);
}

const std::string& CInteraction::GetDoubleOptionName(unsigned index) const
{
    CheckIndex(m_options->doubles, index, "double option");
    return m_options->doubles[index].GetName();
}

bool CInteraction::GetDoubleOptionEnabled(unsigned index) const
{
    CheckIndex(m_options->doubles, index, "double option");
    return m_options->doubles[index].IsEnabled();
}

std::string CInteraction::WriteFunctionalFormLine() const
{
    return m_form->WriteFunctionalFormLine(m_options->booleans, m_options->integers, m_options->doubles);
}

std::string CInteraction::WriteInteractionLine() const
{
    // The interaction line is written from the parameters, booleans and integers; the doubles are
    // not passed.
    return m_form->WriteInteractionLine(m_parameters, m_options->booleans, m_options->integers);
}

void CInteraction::MarkAllParametersNoFit()
{
    // Every parameter of this interaction is marked as not to be fitted; the options are left
    // alone.
    for (CParameter& parameter : m_parameters)
        parameter.SetIsToBeFitted(false);
}
