-- Staff: departments and their employees. A user is an employee through
-- tbUser.employee_id; the head of a department sees the CRM tasks of its
-- people, and a client's manager (tbClient.employee_id) decides who sees the
-- client when a user does not see all clients.

create table tbDepartment (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  chief_employee_id integer,
  note blob sub_type text
);

create table tbEmployee (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  department_id integer,
  appointment_id integer,
  receivingDate date,
  dischargeDate date,
  mobilePhone varchar(50),
  mail varchar(100),
  drivingLicenceNo varchar(50),
  drivingLicenceCategory varchar(50),
  -- the kind of identity document, stored as the text the card offers
  pass_type varchar(100),
  pass_series varchar(20),
  pass_number varchar(30),
  pass_issue_date date,
  pass_issue_org varchar(500),
  pass_issue_code varchar(20),
  constraint fk_tbEmployee_department foreign key (department_id) references tbDepartment (id)
);
