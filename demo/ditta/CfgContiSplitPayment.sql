-- The public body C0003 pays the VAT of its invoices to the State (split payment).
INSERT INTO CfgContiSplitPayment (IdContoTp, IdConto, DataInizio, DataFine) VALUES ('CL', 'C0003', '2017-07-01 00:00:00.000', '2099-12-31 00:00:00.000');
