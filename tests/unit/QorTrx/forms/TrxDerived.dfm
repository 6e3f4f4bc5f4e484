inherited TrxDerived: TTrxDerived
  Caption = 'Derived'
  QorInlineClasses.WideStrings = (
    'TFrame1')
  inherited Timer1: TTimer
    Interval = 200
  end
  object Timer2: TTimer
    Interval = 300
  end
end
